# bash completion for quilo-convert                        -*- shell-script -*-
# Its options, the formats --from and --to take, the delimiters, encodings
# and fields of a sheet, and file names for INPUT and OUTPUT (a folder for the
# INPUT of --from tags). bash-completion loads it the first time quilo-convert is
# completed, from its completions folder, by the command's name.

_quilo_convert()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        --from)
            COMPREPLY=($(compgen -W 'dat csv json discogs tags beets' -- "$cur"))
            return
            ;;
        --to)
            # discogs, tags and beets are formats to read only
            COMPREPLY=($(compgen -W 'dat csv json' -- "$cur"))
            return
            ;;
        --folder)
            # the name of a folder of the Discogs collection: nothing to offer
            return
            ;;
        --delimiter)
            COMPREPLY=($(compgen -W "';' '|' ',' tab" -- "$cur"))
            return
            ;;
        --encoding)
            # the encodings of the sheets people keep; iconv -l lists the rest
            COMPREPLY=($(compgen -W 'UTF-8 UTF-16 WINDOWS-1252 ISO-8859-1 ISO-8859-15
                WINDOWS-1250 WINDOWS-1251 CP437 CP850 MACINTOSH' -- "$cur"))
            return
            ;;
        --columns)
            COMPREPLY=($(compgen -W 'artist= title= label= discs=' -- "$cur"))
            compopt -o nospace
            return
            ;;
        --help | --version)
            return
            ;;
    esac
    $split && return

    if [[ $cur == -?* ]]; then
        COMPREPLY=($(compgen -W '--from --to --force --truncate --transliterate
            --merge --strict --folder --delimiter --encoding --columns --no-header
            --help --version' -- "$cur"))
        return
    fi
    # A music folder is the INPUT of --from tags: folders only, until it is given.
    local word given=0 tags=0 i
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        [[ $word == --from=tags || ($word == tags && ${words[i - 1]} == --from) ]] && tags=1
        [[ $word != -* && ${words[i - 1]} != --@(from|to|folder|delimiter|encoding|columns) ]] && given=$((given + 1))
    done
    if ((tags && given == 0)); then
        _filedir -d
        return
    fi
    _filedir
} &&
    complete -F _quilo_convert quilo-convert

# ex: filetype=sh
