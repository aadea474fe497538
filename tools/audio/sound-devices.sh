# Virtual sound devices on the run's own PulseAudio server (started by
# tools/wine/session.sh, reached through VEL_SOUND_SERVER), standing in for
# a machine's microphones and speakers. Source it after tools/wine/env.sh.
#
# A speaker is a null sink: it plays at the real pace, nothing is heard, and
# its monitor can be recorded. A microphone is a source remapped from the
# monitor of a null sink "<name>.voice": whatever is played into that sink is
# what the microphone picks up. Names are the caller's, so that tests running
# side by side on one server never share a device; a Windows program gets
# its devices as its defaults through PULSE_SINK and PULSE_SOURCE
# (vel_sound_env).
#
# Every null sink runs without rewinds, as the session's silent one does
# (session.sh says why). With rewinds, a sink that had rendered two seconds
# ahead before its recorder came held a program's new stream back that
# long; Wine's sound driver kept its clock meanwhile, and later ran dry
# once: a hole of some 25 ms in the words the program played.

vel_pactl() { PULSE_SERVER="$VEL_SOUND_SERVER" pactl "$@"; }

# vel_speaker_add NAME: prints the id of the module to remove later.
vel_speaker_add() {
  vel_pactl load-module module-null-sink sink_name="$1" sink_properties=device.description="$1" norewinds=1
}

# vel_microphone_add NAME: prints the ids of its two modules.
vel_microphone_add() {
  vel_pactl load-module module-null-sink sink_name="$1.voice" sink_properties=device.description="$1.voice" norewinds=1
  vel_pactl load-module module-remap-source master="$1.voice.monitor" source_name="$1" \
    source_properties=device.description="$1"
}

# vel_echo_add NAME GAIN_DB: an echoing room for the member whose speaker and
# microphone are NAME.out and NAME.mic: what the speaker plays comes back
# into the microphone GAIN_DB louder (a negative number: quieter) some 60 ms
# later, with whatever the microphone says. Prints the module's id.
vel_echo_add() {
  local id input
  id=$(vel_pactl load-module module-loopback source="$1.out.monitor" sink="$1.mic.voice" latency_msec=60 \
    source_dont_move=true sink_dont_move=true) || return 1
  # (in English whatever the locale: the fields are read by name)
  input=$(LC_ALL=C vel_pactl list sink-inputs | awk -v module="$id" '
    /^Sink Input #/ { input = substr($3, 2) }
    $1 == "Owner" && $2 == "Module:" && $3 == module { print input }')
  [ -n "$input" ] && vel_pactl set-sink-input-volume "$input" "$2dB" || { vel_sound_remove "$id"; return 1; }
  echo "$id"
}

# vel_sound_remove MODULE_ID...
vel_sound_remove() {
  local id
  for id in "$@"; do vel_pactl unload-module "$id" >/dev/null 2>&1 || true; done
}

# vel_sound_env SPEAKER MICROPHONE: the environment (NAME=value words) that
# makes them a program's default output and capture device.
vel_sound_env() {
  echo "PULSE_SERVER=$VEL_SOUND_SERVER PULSE_SINK=$1 PULSE_SOURCE=$2"
}

# vel_sound_priority_watch PREFIX: runs until killed, giving the sound
# threads of the programs whose speaker (PULSE_SINK) is named PREFIX... a
# real-time scheduling class as they come, and the prefix's wineserver a
# higher priority. Windows runs its sound engine and the threads that ask
# for the "Pro Audio" task (MMCSS) ahead of everything else, and its waits
# and events never queue behind busy programs; Wine 8 keeps thread
# priorities to itself and its avrt is a stub, so on a busy machine its
# sound driver's threads ("winepulse_*", standing for the system's engine:
# they keep only 30 ms in the server), the program's own sound threads
# (named "vel_sound" where they ask for that priority) and the wineserver
# wait behind any busy program, and the sound breaks up. The rig stands in
# for the system here; nothing else of the program is raised. Round robin
# at 3 stays below the sound server's own threads; the wineserver stays
# raised for the session. Ends by itself once no such program has run for
# five minutes (a killed test).
vel_sound_priority_watch() {
  local pid task idle=0
  for pid in $(pgrep -f wineserver); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" &&
      renice -n -10 -p "$pid" >/dev/null 2>&1
  done
  while [ "$idle" -lt 600 ]; do
    idle=$((idle + 1))
    for pid in $(pgrep -f '[.]exe'); do
      tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qF "PULSE_SINK=$1" || continue
      idle=0
      for task in /proc/"$pid"/task/*; do
        case "$(cat "$task/comm" 2>/dev/null)" in winepulse_* | vel_sound) ;; *) continue ;; esac
        [ "$(awk '{print $41}' "$task/stat" 2>/dev/null)" = 2 ] || chrt -r -p 3 "${task##*/}" >/dev/null 2>&1 || true
      done
    done
    sleep 0.5
  done
}

# vel_speak TEXT OUT.wav: Flite's US English voice (PocketSphinx hears it
# far more reliably than espeak-ng's, which it takes "hello world" from for
# "the old world" as often as not), at 48 kHz with half a second of silence
# before and one after, so a recording that starts a little late or stops a
# little early keeps every word.
vel_speak() {
  local raw; raw=$(mktemp --suffix=.wav)
  flite -voice kal16 -t "$1" -o "$raw"
  sox "$raw" -r 48000 -c 1 -b 16 "$2" pad 0.5 1
  rm -f "$raw"
}

# vel_microphone_say NAME FILE.wav: plays the file into the microphone;
# returns once it has all been played.
vel_microphone_say() {
  PULSE_SERVER="$VEL_SOUND_SERVER" paplay --device="$1.voice" "$2"
}

# vel_speaker_record NAME OUT.wav: records the speaker's output in the
# background (16 kHz mono) and prints the recorder's process id once the
# recording stream is attached; vel_speaker_record_stop PID ends it. Its
# short latency keeps the server from holding back the last seconds, which
# an interrupted recorder would lose.
vel_speaker_record() {
  local stream="record-$1-$$-$RANDOM"
  PULSE_SERVER="$VEL_SOUND_SERVER" parecord --device="$1.monitor" --stream-name="$stream" --latency-msec=20 \
    --rate=16000 --channels=1 --format=s16le --file-format=wav "$2" </dev/null >/dev/null 2>&1 &
  local pid=$! i
  for i in $(seq 600); do
    vel_pactl list source-outputs 2>/dev/null | grep -q "media.name = \"$stream\"" && { echo "$pid"; return 0; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill "$pid" 2>/dev/null || true
  echo "vel_speaker_record: the recording of $1 did not start" >&2
  return 1
}

vel_speaker_record_stop() {
  kill -INT "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# vel_fail_keeping FOLDER KEEP WHY...: ends a failed test, saying why, with
# the sounds of FOLDER copied to ./KEEP for a listen.
vel_fail_keeping() {
  local folder="$1" keep="$2"
  shift 2
  echo "FAILED: $*; the files are in $PWD/$keep" >&2
  rm -rf "$keep" && cp -a "$folder" "$keep"
  exit 1
}

# vel_windows_path PATH: the path as a Windows program under Wine names it.
vel_windows_path() {
  local path; path=$(realpath -m "$1")
  echo "Z:${path//\//\\}"
}

# vel_record_while_saying COMMAND... : runs a recording program that prints
# "recording" once its capture runs and stops at a line on its standard
# input; once it records, plays VEL_SAY_FILE into the microphone
# VEL_SAY_MICROPHONE, then stops it. Prints the program's later output;
# fails as the program does.
vel_record_while_saying() {
  local line out in
  coproc RECORDER { "$@" 2>&1; }
  local pid=$RECORDER_PID
  # Copies of its pipes: bash closes the originals as soon as it ends.
  exec {out}<&"${RECORDER[0]}" {in}>&"${RECORDER[1]}"
  read -r -t 120 line <&"$out" || { echo "the recording did not start" >&2; return 1; }
  line=${line%$'\r'}  # a Windows program's line end
  [ "$line" = recording ] || { echo "the recording did not start: $line" >&2; return 1; }
  vel_microphone_say "$VEL_SAY_MICROPHONE" "$VEL_SAY_FILE"
  echo stop >&"$in"
  exec {in}>&-
  tr -d '\r' <&"$out"
  exec {out}<&-
  wait "$pid"
}
