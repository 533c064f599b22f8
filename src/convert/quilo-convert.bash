# bash completion for quilo-convert                        -*- shell-script -*-
# Its options, the formats --from and --to take, and file names for INPUT
# and OUTPUT. bash-completion loads it the first time quilo-convert is
# completed, from its completions folder, by the command's name.

_quilo_convert()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        --from)
            COMPREPLY=($(compgen -W 'dat csv json discogs' -- "$cur"))
            return
            ;;
        --to)
            # discogs is a format to read only
            COMPREPLY=($(compgen -W 'dat csv json' -- "$cur"))
            return
            ;;
        --folder)
            # the name of a folder of the Discogs collection: nothing to offer
            return
            ;;
        --help | --version)
            return
            ;;
    esac
    $split && return

    if [[ $cur == -?* ]]; then
        COMPREPLY=($(compgen -W '--from --to --force --truncate --transliterate
            --merge --strict --folder --help --version' -- "$cur"))
        return
    fi
    _filedir
} &&
    complete -F _quilo_convert quilo-convert

# ex: filetype=sh
