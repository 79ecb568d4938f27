# SPDX-License-Identifier: MIT
# bash completion of falbrin-cli: its commands, each command's options, the values of the options
# that take a few, folders for --to (split's and report's), and WAVE files (.wav, .bwf, .rf64 in any case) and folders
# for the sources.

_falbrin_cli_sources() {
    local IFS=$'\n' path
    for path in $(compgen -f -- "$1"); do
        if [[ -d $path ]]; then
            COMPREPLY+=("$path")
        else
            case ${path,,} in
            *.wav | *.bwf | *.rf64) COMPREPLY+=("$path") ;;
            esac
        fi
    done
    compopt -o filenames 2>/dev/null
}

_falbrin_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local command='' i
    COMPREPLY=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
        inspect | split | radar | report | profiles)
            command=${COMP_WORDS[i]}
            break
            ;;
        esac
    done
    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W 'inspect split radar report profiles help --help --version' -- "$cur"))
        return
    fi

    # "--order=fi" reaches us as "--order" "=" "fi" because '=' breaks words.
    if [[ $cur == = ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 1]}
        cur=''
    elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    case $prev in
    # Every preset of any layout: whether a file's layout has it is told per file, as a failure.
    --order)
        COMPREPLY=($(compgen -W 'automatic smpte film' -- "$cur"))
        return
        ;;
    --fallback-order)
        COMPREPLY=($(compgen -W 'smpte film' -- "$cur"))
        return
        ;;
    --check)
        COMPREPLY=($(compgen -W 'r128 r128-s1 a85 apple-podcasts' -- "$cur"))
        return
        ;;
    --resolution)
        COMPREPLY=($(compgen -W '0 1 2 3 4 5' -- "$cur"))
        return
        ;;
    -o | --to)
        COMPREPLY=($(compgen -d -- "$cur"))
        compopt -o filenames 2>/dev/null
        return
        ;;
    --svg | --log)
        COMPREPLY=($(compgen -f -- "$cur"))
        compopt -o filenames 2>/dev/null
        return
        ;;
    -j | --jobs | --target)
        return
        ;;
    esac

    local ended='' word
    for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
        [[ $word == -- ]] && ended=yes
    done
    if [[ -z $ended && $cur == -* ]]; then
        local options='--help --json --jobs --recursive --'
        case $command in
        profiles) options='--help --json' ;;
        split) options+=' --order --fallback-order --quiet --to' ;;
        radar) options+=' --order --fallback-order --quiet --svg --log --target --resolution --check' ;;
        report) options='--help --jobs --recursive -- --order --fallback-order --quiet --to --check' ;;
        esac
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    [[ $command == profiles ]] && return
    _falbrin_cli_sources "$cur"
}

complete -F _falbrin_cli falbrin-cli
