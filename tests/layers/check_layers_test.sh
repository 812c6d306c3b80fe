#!/usr/bin/env bash
# Runs scripts/check-layers on small source trees: one include per case.
set -uo pipefail
guard="$1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

# folder | include line | expected exit code
cases=(
  "dictation|#include <QJsonObject>|0"
  "dictation|#include \"platform/AudioInput.h\"|0"
  "dictation|#include <QWidget>|1"
  "settings|#include <QtGui/QColor>|1"
  "system|#include <QClipboard>|1"
  "workspaces|#include <X11/Xlib.h>|1"
  "claude|  #  include <QDBusConnection>|1"
  "wakeword|#include <QAudioSource>|1"
  "dictation|#include \"platform/linux/x11/X11Connection.h\"|1"
  "ui|#include <QWidget>|0"
  "app|#include <X11/Xlib.h>|0"
  "app|#include \"platform/linux/x11/X11AllDesktops.h\"|1"
  "ui|#include \"platform/linux/audio/QtAudioInput.h\"|1"
  "daemon|#include \"platform/linux/proc/ProcStat.h\"|1"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r folder include expected <<<"$entry"
  rm -rf "${tmp:?}"/*
  mkdir -p "$tmp/$folder"
  printf '#pragma once\n%s\n' "$include" >"$tmp/$folder/Sample.h"
  output=$("$guard" "$tmp" 2>&1)
  code=$?
  if [[ "$code" != "$expected" ]]; then
    echo "FAIL: $folder: '$include' gave exit $code, expected $expected: $output"
    failures=$((failures + 1))
  elif [[ "$expected" == 1 && "$output" != *"$folder/Sample.h:2:"* ]]; then
    echo "FAIL: $folder: '$include' is not reported at its line: $output"
    failures=$((failures + 1))
  fi
done
exit $((failures > 0))
