# bash completion for ish32: options, their values (codings, target systems,
# overwrite rules, formats) and files. Stands alone; bash-completion loads it
# by the command's name.

_ish32() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    local option=

    # "--os=un" arrives as "--os" "=" "un" where "=" breaks words.
    if [[ $cur == "=" && $prev == --* ]]; then
        option=$prev
        cur=
    elif [[ $prev == "=" && $COMP_CWORD -ge 2 && ${COMP_WORDS[COMP_CWORD-2]} == --* ]]; then
        option=${COMP_WORDS[COMP_CWORD-2]}
    elif [[ $cur == --*=* ]]; then
        option=${cur%%=*}
        cur=${cur#*=}
    else
        case $prev in
            -o|--output|-c|--coding|--os|--title-lines|--volume-lines|-a|--append|--overwrite|-p|--pattern|--format|--name)
                option=$prev ;;
        esac
    fi

    # After "--" every word is a name.
    local i
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == -- ]]; then
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
            return
        fi
    done

    COMPREPLY=()
    case $option in
        -c|--coding)
            COMPREPLY=($(compgen -W "jis7 jis8 sjis nonkana" -- "$cur")); return ;;
        --os)
            COMPREPLY=($(compgen -W "msdos unix cpm os9 other all" -- "$cur")); return ;;
        --overwrite)
            COMPREPLY=($(compgen -W "never newer always ask" -- "$cur")); return ;;
        --format)
            COMPREPLY=($(compgen -W "text json" -- "$cur")); return ;;
        -o|--output)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -d -- "$cur")); return ;;
        -a|--append)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --title-lines|--volume-lines|-p|--pattern|--name)
            return ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--output= --stdout --coding= --os= --title-lines= --volume-lines= --escape --append=
            --force --create --extract --decode --overwrite= --pattern= --test --list --format= --name=
            --recursive --quiet --verbose --progress --no-progress --fail-fast --help --version
            -o -c -e -a -f -x -d -p -t -l -r -q -v -h -V" -- "$cur"))
        # an option that takes a value: no blank after its "="
        [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
        return
    fi

    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -- "$cur"))
}

complete -F _ish32 ish32
