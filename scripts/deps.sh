# Sourced by the scripts: installs the Debian packages the build needs, when
# any is missing. Non-interactive; safe to run again.
fw_install_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null; then sudo="sudo"; else
      echo "Need root to install: ${missing[*]}" >&2
      return 1
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

FW_BUILD_PACKAGES=(cmake ninja-build ccache g++ libgtest-dev libgmock-dev libbenchmark-dev libeigen3-dev qt6-base-dev libgl-dev
  fonts-liberation2 fonts-dejavu-core fonts-symbola)
