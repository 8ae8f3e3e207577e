# bash completion for qpack: its commands, and each command's options.
_qpack() {
  local current=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD-1]}
  local commands="create package brand sign list verify extract info"
  local branding="--icon --splash --version-info --file-version --product-version --execution-level --language --exit-code --wait --working-directory --progress --messages"
  local signing="--certificate --key --pkcs12 --pkcs11-module --sign-command --password-env --timestamp --description"
  if [ "$COMP_CWORD" -eq 1 ]; then
    COMPREPLY=($(compgen -W "$commands --help --version" -- "$current"))
    return
  fi
  case $previous in
    --execution-level) COMPREPLY=($(compgen -W "asInvoker highestAvailable requireAdministrator" -- "$current")); return ;;
    --exit-code) COMPREPLY=($(compgen -W "setup launcher" -- "$current")); return ;;
    --wait) COMPREPLY=($(compgen -W "setup tree" -- "$current")); return ;;
    --working-directory) COMPREPLY=($(compgen -W "extraction launcher" -- "$current")); return ;;
    --progress) COMPREPLY=($(compgen -W "bar none" -- "$current")); return ;;
    --messages) COMPREPLY=($(compgen -W "builtin none" -- "$current") $(compgen -f -- "$current")); return ;;
    --level) COMPREPLY=($(compgen -W "0 1 2 3 4 5 6 7 8 9" -- "$current")); return ;;
    --output|--launcher|--package|--icon|--splash|--certificate|--key|--pkcs12|--pkcs11-module)
      COMPREPLY=($(compgen -f -- "$current")); return ;;
  esac
  local options
  case ${COMP_WORDS[1]} in
    create) options="--launch --output --launcher --x64 --package --level --extreme --dictionary --parallel --block-size --threads --codec --codepage --quiet $branding $signing" ;;
    package) options="--launch --output --level --extreme --dictionary --parallel --block-size --threads --codec --codepage --quiet" ;;
    brand) options="--output --quiet $branding $signing" ;;
    sign) options="--replace --append --quiet $signing" ;;
    list) options="--json --codepage --quiet" ;;
    verify) options="--require-signature --require-signed-payload --json --codepage --quiet" ;;
    extract) options="--output --codepage --quiet" ;;
    info) options="--json --quiet" ;;
  esac
  if [[ $current == -* ]]; then
    COMPREPLY=($(compgen -W "$options --help" -- "$current"))
  else
    COMPREPLY=($(compgen -f -- "$current"))
  fi
}
complete -F _qpack qpack
