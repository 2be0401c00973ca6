# SPDX-License-Identifier: Apache-2.0
# fish completion for varno. The commands and options are read from varno's
# own help, as the bash and zsh completions read them: the lines under
# "commands:" of `varno --help`, and each command's `varno help CMD`
# ("--opt a|b|c" gives its values; an option line "  -x WORD" takes one).
# The value of convert's -o is a folder; the drawing commands prefer *.vno.

function __varno_complete
    set -l words (commandline -opc)
    set -l cur (commandline -ct)
    set -l varno $words[1]
    set -l commands ($varno --help 2>/dev/null | awk '/^commands:/ { on = 1; next } /^$/ { on = 0 } on { n = $1; $1 = ""; sub(/^ +/, ""); print n "\t" $0 }')
    if test (count $words) -eq 1
        printf '%s\n' $commands --help --version
        return
    end
    set -l command $words[2]
    if test "$command" = help
        test (count $words) -eq 2; and printf '%s\n' $commands
        return
    end
    set -l help ($varno help $command 2>/dev/null); or return
    set -l prev $words[-1]
    if test (count $words) -gt 2; and string match -q -- '-*' $prev
        set -l values (printf '%s\n' $help | grep -o -- "$prev [a-z][a-z|]*|[a-z|]*" | head -n 1 | cut -d' ' -f2)
        if test -n "$values"
            string split '|' -- $values
            return
        end
        if test "$command" = convert; and test "$prev" = -o
            __fish_complete_directories $cur
            return
        end
        if printf '%s\n' $help | grep -q -- "^  $prev [A-Z]"
            contains -- $prev -o --output --summary; and __fish_complete_path $cur
            return
        end
    end
    if string match -q -- '-*' $cur
        printf '%s\n' $help | grep -o -- '\(^  \|\[\)-[a-z0-9-]*' | tr -d '[ ' | sort -u
        echo --help
        return
    end
    if test "$command" = convert
        __fish_complete_path $cur
    else
        __fish_complete_suffix $cur .vno
    end
end

complete -c varno -f -a '(__varno_complete)'
