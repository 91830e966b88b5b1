# bash completion for prx: subcommands, their options, then file names.
_prx() {
    local current=${COMP_WORDS[COMP_CWORD]}
    local commands="list info extract identify unpack pack add replace remove cat diff verify help"
    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$current"))
        return
    fi
    local options="--help"
    case ${COMP_WORDS[1]} in
        list) options="--help --json -t --type -i --id --name" ;;
        info|identify|verify|diff) options="--help --json" ;;
        extract) options="--help -C --directory --prefix -t --type -i --id --name -f --force -v --verbose" ;;
        unpack) options="--help -f --force" ;;
        add|replace|remove|cat) options="--help -t --type -i --id" ;;
        help)
            COMPREPLY=($(compgen -W "$commands" -- "$current"))
            return
            ;;
    esac
    if [[ $current == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$current"))
    else
        COMPREPLY=($(compgen -f -- "$current"))
    fi
}
complete -o filenames -F _prx prx
