# bash completion for dayweaver

_dayweaver() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD-1]}
  local command=${COMP_WORDS[1]}
  local IFS=$' \t\n'
  if ((COMP_CWORD == 1)); then
    mapfile -t COMPREPLY < <(compgen -W "add today list show done start stop note report --help --version --mcp" -- "$cur")
    return
  fi
  local words=""
  case $prev in
    --bucket) words="today this_week next_week backlog" ;;
    --status) words="todo in_progress waiting done" ;;
    --due) words="today tomorrow mon tue wed thu fri sat sun" ;;
    --project | --remind | --previous | --done-days) return ;;
    *)
      if [[ $command == report && $COMP_CWORD -eq 2 && $cur != -* ]]; then
        words="week month"
      elif [[ $cur == -* ]]; then
        words="--help --json"
        case $command in
          add) words+=" --today --week --next --backlog --project --due --remind" ;;
          list) words+=" --bucket --status --project --done-days" ;;
          report) words+=" --previous --markdown --csv" ;;
        esac
      fi
      ;;
  esac
  mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
}

complete -F _dayweaver dayweaver
