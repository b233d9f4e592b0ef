#!/bin/bash
# shell_completions.sh BASH_FILE ZSH_FILE FISH_FILE SOREVAN_PEOPLE
# The generated completions offer exactly what --help lists: every command,
# and for each command its options (and not another command's).
set -u
bash_file=$1 zsh_file=$2 fish_file=$3 program=$4
help=$(LANGUAGE= LC_ALL=C.UTF-8 "$program" --help) || { echo "--help failed"; exit 1; }
# "  name [--option] ..." lines of the Commands section.
mapfile -t command_lines < <(printf '%s\n' "$help" | sed -n '/^Commands:/,/^$/p' | grep -E '^  [a-z]+( |$)')
[ ${#command_lines[@]} -ge 10 ] || { echo "could not read the commands of --help"; exit 1; }

fail() { echo "$*" >&2; exit 1; }

# bash: the function the file defines, called as bash-completion calls it.
source "$bash_file"
bash_offers() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _sorevan_people
    printf ' %s ' "${COMPREPLY[@]}"
}
fish_offers() {
    fish --no-config -c "source '$fish_file'; complete -C'$*'" | cut -f1 | sed 's/.*/ & /' | tr -d '\n'
}

for shell in bash fish; do
    offers=${shell}_offers
    for line in "${command_lines[@]}"; do
        name=$(awk '{print $1}' <<<"$line")
        [[ $($offers sorevan-people "${name:0:2}") == *" $name "* ]] || fail "$shell: 'sorevan-people ${name:0:2}' does not offer $name"
        got=$($offers sorevan-people "$name" --)
        for option in $(grep -oE '\[--[a-z-]+' <<<"$line" | tr -d '['); do
            [[ $got == *" $option "* ]] || fail "$shell: '$name --' does not offer $option (offers:$got)"
        done
        # Options of other commands stay out.
        [[ $name == duplicates || $got != *" --merge "* ]] || fail "$shell: '$name --' offers duplicates' --merge"
    done
    [[ $($offers sorevan-people --ver) == *" --version "* ]] || fail "$shell: --version not offered"
done
# An option's value is no command: after --data-dir DIR the command comes.
[[ $(bash_offers sorevan-people --data-dir /tmp li) == *" list "* ]] || fail "bash: the command after --data-dir DIR is not completed"
[[ $(bash_offers sorevan-people --data-dir /tmp duplicates --m) == *" --merge "* ]] || fail "bash: options after --data-dir DIR"

zsh -n "$zsh_file" || fail "zsh: $zsh_file does not parse"
fish --no-execute "$fish_file" || fail "fish: $fish_file does not parse"
grep -q '^#compdef sorevan-people$' "$zsh_file" || fail "zsh: no #compdef line"
exit 0
