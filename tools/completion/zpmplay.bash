# SPDX-License-Identifier: BSD-3-Clause
# Bash completion for zpmplay: the verbs, the options of each (read from the
# program's own --help, so they follow it), the values of the options that
# take a fixed set, and songs, playlists and output files.

_zpmplay()
{
    local cur prev words cword
    _init_completion || return

    local verb=""
    [[ $cword -gt 1 && ( ${words[1]} == info || ${words[1]} == render ) ]] && verb=${words[1]}

    case $prev in
        -o | --output)
            _filedir '@(wav|flac|ogg|opus|mp3)'
            return ;;
        --stems)
            _filedir -d
            return ;;
        --type)
            COMPREPLY=($(compgen -W 'wav flac ogg opus mp3' -- "$cur"))
            return ;;
        --format)
            COMPREPLY=($(compgen -W 's16 s24 f32' -- "$cur"))
            return ;;
        -d | --device)
            COMPREPLY=($(compgen -W 'default help' -- "$cur"))
            return ;;
        -r | --repeat)
            COMPREPLY=($(compgen -W 'inf' -- "$cur"))
            return ;;
        --volume | -s | --start | --seconds | --tail | --rate | --seed | --threads)
            return ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '$(_parse_help "$1" "$verb --help")' -- "$cur"))
        [[ -z $verb ]] && COMPREPLY+=($(compgen -W '--version' -- "$cur"))
        return
    fi
    if [[ $cword -eq 1 ]]; then
        COMPREPLY=($(compgen -W 'info render' -- "$cur"))
        _filedir '@(zpm|m3u|m3u8)'
        return
    fi
    if [[ -n $verb ]]; then
        _filedir zpm
    else
        _filedir '@(zpm|m3u|m3u8)'
    fi
} &&
    complete -F _zpmplay zpmplay
