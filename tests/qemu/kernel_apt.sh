# shellcheck shell=bash
# apt-get and apt-cache on a private configuration of the QEMU tests' own, for fetching a Debian
# release's kernel package without touching this machine's apt sources: a source list of its own
# with the release and its security updates from the Debian mirror this machine uses, and lists,
# cache and state folders of its own in FOLDER. Sourced; kernel_apt_use FOLDER ARCH SUITE sets it
# up, kernel_apt_update fetches the release's package lists, and kernel_apt_get and
# kernel_apt_cache run apt-get and apt-cache on it.

# The first address of the machine's apt sources that ends in the given folder (debian or
# debian-security), comments left out; Debian's own mirror if there is none.
machine_mirror() {
    local address
    address=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
        grep -v '^[[:space:]]*#' | grep -o -E "https?://[^ ]+/$1/?( |\$)" | head -n 1 | tr -d ' ')
    echo "${address:-http://deb.debian.org/$1}"
}

kernel_apt_use() {
    local folder arch=$2 suite=$3
    mkdir -p "$1"/{lists/partial,cache/archives/partial,parts}
    # apt takes a relative folder as under /etc/apt.
    folder=$(cd "$1" && pwd)
    touch "$folder/status"
    printf 'deb %s %s main\ndeb %s %s-security main\n' "$(machine_mirror debian)" "$suite" \
        "$(machine_mirror debian-security)" "$suite" >"$folder/sources.list"
    kernel_apt_options=(-o "Dir::Etc::SourceList=$folder/sources.list" -o "Dir::Etc::SourceParts=$folder/parts"
        -o "Dir::Etc::PreferencesParts=$folder/parts" -o "Dir::State::Lists=$folder/lists"
        -o "Dir::State::status=$folder/status" -o "Dir::Cache=$folder/cache"
        -o "APT::Architecture=$arch" -o "APT::Architectures=$arch" -o Acquire::Languages=none
        -o "APT::Sandbox::User=$(id -un)")
    kernel_apt_folder=$folder
}

kernel_apt_update() {
    compgen -G "$kernel_apt_folder/lists/*_Packages" >/dev/null || apt-get -q "${kernel_apt_options[@]}" update >/dev/null
}

kernel_apt_get() { apt-get "${kernel_apt_options[@]}" "$@"; }
kernel_apt_cache() { apt-cache "${kernel_apt_options[@]}" "$@"; }

# The kernel package that the metapackage names in the release.
kernel_apt_package() {
    kernel_apt_cache depends "$1" 2>/dev/null | awk '/Depends: linux-image-[0-9]/ { print $2; exit }'
}
