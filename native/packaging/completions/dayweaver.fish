# fish completion for dayweaver

set -l commands add today list show done start stop note report
complete -c dayweaver -f
complete -c dayweaver -n "not __fish_seen_subcommand_from $commands" -l version -d 'Print the version'
complete -c dayweaver -n "not __fish_seen_subcommand_from $commands" -l mcp -d 'Serve the plan to AI clients'
complete -c dayweaver -n "not __fish_seen_subcommand_from $commands" -a add -d 'Add a task'
complete -c dayweaver -n "not __fish_seen_subcommand_from $commands" -a today -d 'The Today list'
complete -c dayweaver -n "not __fish_seen_subcommand_from $commands" -a list -d 'Open tasks'
complete -c dayweaver -n "not __fish_seen_subcommand_from $commands" -a show -d 'One task whole'
complete -c dayweaver -n "not __fish_seen_subcommand_from $commands" -a done -d 'Mark tasks done'
complete -c dayweaver -n "not __fish_seen_subcommand_from $commands" -a start -d "Start a task's timer"
complete -c dayweaver -n "not __fish_seen_subcommand_from $commands" -a stop -d 'Stop a timer, or every running one'
complete -c dayweaver -n "not __fish_seen_subcommand_from $commands" -a note -d 'Keep a quick note'
complete -c dayweaver -n "not __fish_seen_subcommand_from $commands" -a report -d "The week's or month's report"

complete -c dayweaver -s h -l help -d 'Show help'
complete -c dayweaver -n "__fish_seen_subcommand_from $commands" -l json -d "Answer with the MCP tools' records"

complete -c dayweaver -n '__fish_seen_subcommand_from add' -l today -d 'Plan it for today'
complete -c dayweaver -n '__fish_seen_subcommand_from add' -l week -d 'Plan it for this week'
complete -c dayweaver -n '__fish_seen_subcommand_from add' -l next -d 'Plan it for next week'
complete -c dayweaver -n '__fish_seen_subcommand_from add' -l backlog -d 'Put it in the backlog'
complete -c dayweaver -n '__fish_seen_subcommand_from add list' -l project -x -d 'Project'
complete -c dayweaver -n '__fish_seen_subcommand_from add' -l due -x -a 'today tomorrow mon tue wed thu fri sat sun' -d 'When it is due'
complete -c dayweaver -n '__fish_seen_subcommand_from add' -l remind -x -d 'When to remind'

complete -c dayweaver -n '__fish_seen_subcommand_from list' -l bucket -x -a 'today this_week next_week backlog' -d 'Only those planned for'
complete -c dayweaver -n '__fish_seen_subcommand_from list' -l status -x -a 'todo in_progress waiting done' -d 'Only those with the status'
complete -c dayweaver -n '__fish_seen_subcommand_from list' -l done-days -x -d 'Also those done in the last N days'

complete -c dayweaver -n '__fish_seen_subcommand_from report; and not __fish_seen_subcommand_from week month' -a 'week month'
complete -c dayweaver -n '__fish_seen_subcommand_from report' -l previous -x -d 'N periods back'
complete -c dayweaver -n '__fish_seen_subcommand_from report' -l markdown -d 'As Markdown'
complete -c dayweaver -n '__fish_seen_subcommand_from report' -l csv -d 'Each time entry as CSV'
