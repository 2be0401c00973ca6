# SPDX-License-Identifier: Apache-2.0
# bash completion for varno
#
# The commands and their options are read from varno's own help, as the zsh
# and fish completions beside this file read them, so that every command the
# installed varno knows is completed:
#   `varno --help`       the lines under "commands:" name the commands
#   `varno help CMD`     the options of CMD; "--opt a|b|c" gives its values,
#                        an option line "  -x WORD  ..." takes a value
# The value of convert's -o is a folder; the drawing commands prefer *.vno
# files (and folders); other words complete as file names.

_varno_commands() {
  "$1" --help 2>/dev/null | awk '/^commands:/ { on = 1; next } /^$/ { on = 0 } on { print $1 }'
}

_varno_help() {
  "$1" help "$2" 2>/dev/null
}

_varno() {
  local cur prev words cword
  if declare -F _init_completion >/dev/null; then
    _init_completion || return
  else
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  fi
  local varno=${words[0]}

  if [ "$cword" -eq 1 ]; then
    COMPREPLY=($(compgen -W "$(_varno_commands "$varno") --help --version" -- "$cur"))
    return
  fi

  local command=${words[1]}
  if [ "$command" = help ]; then
    [ "$cword" -eq 2 ] && COMPREPLY=($(compgen -W "$(_varno_commands "$varno")" -- "$cur"))
    return
  fi

  local help
  help=$(_varno_help "$varno" "$command") || return

  if [[ "$prev" == -* ]]; then
    # The value of an option written as "--opt a|b|c" in the help.
    local values
    values=$(printf '%s\n' "$help" | grep -o -- "$prev [a-z][a-z|]*|[a-z|]*" | head -n 1 | cut -d' ' -f2)
    if [ -n "$values" ]; then
      COMPREPLY=($(compgen -W "${values//|/ }" -- "$cur"))
      return
    fi
    if [ "$command" = convert ] && [ "$prev" = -o ]; then
      COMPREPLY=($(compgen -d -- "$cur"))
      compopt -o filenames 2>/dev/null
      return
    fi
    # Another option with a value (a number, a size, an output file).
    if printf '%s\n' "$help" | grep -q -- "^  $prev [A-Z]"; then
      case "$prev" in
        -o|--output|--summary) COMPREPLY=($(compgen -f -- "$cur")); compopt -o filenames 2>/dev/null ;;
      esac
      return
    fi
  fi

  if [[ "$cur" == -* ]]; then
    local options
    options=$(printf '%s\n' "$help" | grep -o -- '\(^  \|\[\)-[a-z0-9-]*' | tr -d '[ ' | sort -u)
    COMPREPLY=($(compgen -W "$options --help" -- "$cur"))
    return
  fi

  if [ "$command" = convert ]; then
    COMPREPLY=($(compgen -f -- "$cur"))
  else
    # Drawings: *.vno files and folders to walk into.
    COMPREPLY=($(compgen -f -X '!*.vno' -- "$cur") $(compgen -d -- "$cur"))
    [ ${#COMPREPLY[@]} -gt 0 ] || COMPREPLY=($(compgen -f -- "$cur"))
  fi
  compopt -o filenames 2>/dev/null
}

complete -F _varno varno
