#!/usr/bin/env bash
# The shipped completions load in bash, zsh and fish and offer every command the program lists in
# its help; the manual page renders with man -l without warnings.
# Usage: documentation_test.sh path/to/dayweaver completions-folder dayweaver.1.gz
set -uo pipefail
program=$1 completions=$2 manual=$3
failed=0
check() {
  local name=$1
  shift
  if ! "$@" >/dev/null 2>&1; then
    echo "FAIL $name" >&2
    failed=1
  fi
}

commands=$("$program" --help | awk '/^Commands:/ { listing = 1; next } listing && /^  [a-z]/ { print $1 } listing && /^$/ { exit }')
[[ -n $commands ]] || { echo "FAIL the help lists no commands" >&2; exit 1; }

check "bash reads its completion" bash -n "$completions/dayweaver.bash"
check "zsh reads its completion" zsh -n "$completions/_dayweaver"
check "fish reads its completion" fish --no-execute "$completions/dayweaver.fish"
check "bash registers the completion" bash -c "source '$completions/dayweaver.bash' && complete -p dayweaver"

bash_offers=$(bash -c "source '$completions/dayweaver.bash'; COMP_WORDS=(dayweaver ''); COMP_CWORD=1; _dayweaver; printf '%s\n' \"\${COMPREPLY[@]}\"")
fish_offers=$(fish -c "source '$completions/dayweaver.fish'; complete -C 'dayweaver '" | cut -f1)
for command in $commands; do
  check "bash offers $command" grep -qx "$command" <<<"$bash_offers"
  check "fish offers $command" grep -qx "$command" <<<"$fish_offers"
  check "zsh offers $command" grep -q "^  '$command:" "$completions/_dayweaver"
done

warnings=$(MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null)
check "the manual renders without warnings" test -z "$warnings"
page=$(MANWIDTH=80 man -l "$manual" 2>/dev/null)
check "the manual names the exit statuses" grep -q "EXIT STATUS" <<<"$page"
for command in $commands; do
  check "the manual describes $command" grep -qE "^ +$command( |$)" <<<"$page"
done
exit $failed
