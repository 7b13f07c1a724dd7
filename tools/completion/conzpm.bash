# SPDX-License-Identifier: BSD-3-Clause
# Bash completion for conzpm: its options (read from its own --help), the
# module to convert and the file to write.

_conzpm()
{
    local cur prev words cword
    _init_completion || return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '$(_parse_help "$1")' -- "$cur"))
        return
    fi
    _filedir zpm
} &&
    complete -F _conzpm conzpm
