#!/usr/bin/env bash
# Applies MORNA's generated mailing-list files to the Sympa list server.
#
# `ferroxctl sync mailinglist` writes this script as ./apply-sympa-config.sh
# from templates/sympa/apply-sympa-mailinglists.sh; edit the template, not the
# script. Run it from the same directory, after `ferroxctl sync mailinglist`
# (family files) and `ferroxctl sync mailinglist-members` (subscriber files):
#
#   SYMPA_SSH=listsmorna@lists.morna.example ./apply-sympa-config.sh
#
# It copies the family definition and the generated files to the list server,
# checks that every list that imports its members finds its file there,
# instantiates the family once per list domain (lists that left the
# definition file are closed) and refreshes the members of the import lists.
# Nothing on the server is changed before every local file has been found.
set -euo pipefail

# ssh destination of the Sympa instance user, and its sympa command.
SYMPA_SSH=${SYMPA_SSH:-listsmorna@lists.morna.example}
SYMPA_COMMAND=${SYMPA_COMMAND:-sympa}
FAMILY=morna

FAMILIES_DIR='{{FamiliesConfigDir}}'
DATA_DIR='{{MornaDataDir}}'
LOCAL_OUTPUT_DIR='{{LocalOutputDir}}'
LOCAL_TEMPLATE_DIR='{{LocalTemplateDir}}'

DOMAINS=(
{{#Domains}}
  '{{.}}'
{{/Domains}}
)
LISTS_TO_UPDATE=(
{{#ListsToUpdateCache}}
  '{{.}}'
{{/ListsToUpdateCache}}
)
SUBSCRIBER_FILES=(
{{#SubscriberFilesToCheck}}
  '{{.}}'
{{/SubscriberFilesToCheck}}
)
# The family files this script was written with ("<SHA-256>  <path>").
FAMILY_FILE_DIGESTS=(
{{#FamilyFileDigests}}
  '{{.}}'
{{/FamilyFileDigests}}
)

say() { printf '%s\n' "$*"; }
die() { printf 'apply-sympa-config: %s\n' "$*" >&2; exit 1; }

# Runs one command on the list server; every word is quoted for the remote shell.
remote() { ssh -o BatchMode=yes -- "$SYMPA_SSH" "$(printf '%q ' "$@")"; }
# The same on a terminal: Sympa's instantiate fails after its progress bar when
# its error output is not one, and then neither reports nor closes old lists.
remote_tty() { ssh -tt -o BatchMode=yes -- "$SYMPA_SSH" "$(printf '%q ' "$@")"; }

# 1. Everything that goes to the server must be here.
family_files=("$LOCAL_TEMPLATE_DIR/family/config.tt2" "$LOCAL_TEMPLATE_DIR/family/param_constraint.conf")
xml_files=()
for domain in "${DOMAINS[@]}"; do
  xml_files+=("$LOCAL_OUTPUT_DIR/templates-$domain.xml")
done
subscriber_files=()
for path in "${SUBSCRIBER_FILES[@]}"; do
  subscriber_files+=("$LOCAL_OUTPUT_DIR/subscribers-list/${path##*/}")
done
for f in "${family_files[@]}" "${xml_files[@]}" "${subscriber_files[@]}"; do
  [[ -f $f ]] || die "missing $f (run ferroxctl sync mailinglist and sync mailinglist-members first)"
done
# A run of ferroxctl cut short can leave new family files beside this older
# script: it applies only the files it was written with.
if ((${#FAMILY_FILE_DIGESTS[@]})); then
  printf '%s\n' "${FAMILY_FILE_DIGESTS[@]}" | sha256sum --check --status ||
    die "the family files in $LOCAL_OUTPUT_DIR are not the ones this script was written with (run ferroxctl sync mailinglist again)"
fi

# 2. Copy the family definition and the generated files.
say "copying the family $FAMILY and ${#xml_files[@]} family file(s) to $SYMPA_SSH"
remote mkdir -p -- "$FAMILIES_DIR/$FAMILY" "$DATA_DIR/subscribers-list"
scp -q -o BatchMode=yes -- "${family_files[@]}" "$SYMPA_SSH:$FAMILIES_DIR/$FAMILY/"
scp -q -o BatchMode=yes -- "${xml_files[@]}" "$SYMPA_SSH:$DATA_DIR/"
if ((${#subscriber_files[@]})); then
  say "copying ${#subscriber_files[@]} subscriber file(s)"
  scp -q -o BatchMode=yes -- "${subscriber_files[@]}" "$SYMPA_SSH:$DATA_DIR/subscribers-list/"
fi

# 3. Every import list must find its file on the server.
for path in "${SUBSCRIBER_FILES[@]}"; do
  remote test -f "$path" || die "the list server has no subscriber file $path"
done

# 4. Create or update the lists of each domain from its family file.
for domain in "${DOMAINS[@]}"; do
  say "instantiating $FAMILY@@$domain"
  remote_tty "$SYMPA_COMMAND" instantiate --close_unknown \
    "--input_file=$DATA_DIR/templates-$domain.xml" "$FAMILY@@$domain"
done

# 5. Import lists read their members again now.
for list in "${LISTS_TO_UPDATE[@]}"; do
  say "updating the members of $list"
  remote "$SYMPA_COMMAND" include "$list"
done
say "done"
