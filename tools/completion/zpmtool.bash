# SPDX-License-Identifier: BSD-3-Clause
# Bash completion for zpmtool: the commands, their options (read from the
# program's own --help, so they follow it), and the files each one takes.

_zpmtool()
{
    local cur prev words cword
    _init_completion || return

    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            build | dump | bank) command=${words[i]}; break ;;
        esac
    done

    case $prev in
        --bank | --globals)
            _filedir json
            return ;;
        --lyrics)
            _filedir txt
            return ;;
        -o | --output)
            if [[ $command == bank ]]; then _filedir json; else _filedir zpm; fi
            return ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '$(_parse_help "$1" "$command --help")' -- "$cur"))
        return
    fi
    case $command in
        "") COMPREPLY=($(compgen -W 'build dump bank' -- "$cur")) ;;
        build) _filedir '@(mid|midi|smf)' ;;
        *) _filedir zpm ;;
    esac
} &&
    complete -F _zpmtool zpmtool
