#!/usr/bin/env bash
# Sets the machine up, builds everything, starts the local service and the
# client under Wine. Extra arguments go to the client (e.g. /QIRA_LANG enus).
#   tools/run.sh --class   a whole class instead: the teacher and two students
#                          of the seeded lesson 1001, each a client of its own,
#                          signed in through the login window's sign-in switches;
#                          the teacher's microphone is a virtual one on the run's
#                          PulseAudio server that says a greeting now and then,
#                          and the students play what they hear on the machine's
#                          default speakers
#   tools/run.sh --chat    the teacher and one student of lesson 1001, signed in
#                          the same way; the local service then sends a first
#                          message in each one's name, so both chat windows open
set -euo pipefail
source "$(dirname "$0")/common.sh"
# The user's own home, for the students' way to the machine's sound server
# (the Wine environment gives programs a home of their own).
user_home="$HOME"
members=()
case "${1:-}" in
  --class) members=(teacher01 student01 student02); shift ;;
  --chat) members=(teacher01 student01); chat_mode=1; shift ;;
esac
"$VEL_ROOT/tools/setup.sh"
VEL_SKIP_SETUP=1 "$VEL_ROOT/tools/build-native.sh"
VEL_SKIP_SETUP=1 "$VEL_ROOT/tools/build.sh" x86_64

service_pid=
if [ -x "$VEL_ROOT/localcloud/run-service.sh" ]; then
  "$VEL_ROOT/localcloud/run-service.sh" &
  service_pid=$!
fi
greeter_pid=
sound_modules=()
cleanup() {
  [ -z "$greeter_pid" ] || kill "$greeter_pid" 2>/dev/null || true
  [ "${#sound_modules[@]}" -eq 0 ] || vel_sound_remove "${sound_modules[@]}"
  [ -z "$service_pid" ] || kill "$service_pid" 2>/dev/null || true
}
trap cleanup EXIT

"$VEL_ROOT/tools/wine/session.sh" start
source "$VEL_ROOT/tools/wine/env.sh"
client="$VEL_ROOT/build/x86_64/bin/velmora.exe"
if [ "${#members[@]}" -gt 0 ] && [ -f "$client" ]; then
  # Each member signs in at the lesson service as the login window would and
  # starts a client with the reply's sign-in switches; the teacher goes first
  # so that the class is open when the students arrive.
  http="http://127.0.0.1:${VELCLOUD_HTTP_PORT:-37181}"
  app_key=$(grep -o 'kAppKey="[^"]*"' "$VEL_ROOT/resources/server_conf.txt" | cut -d'"' -f2)
  for _ in $(seq 100); do curl -s -o /dev/null "$http/" && break; sleep 0.2; done
  field() { grep -o "\"$1\" *: *\"[^\"]*\"" | head -1 | sed 's/.*: *"\(.*\)"/\1/'; }
  # A class: the teacher's microphone is a virtual one on the run's own
  # PulseAudio server (tools/audio/sound-devices.sh) that says a greeting
  # every few seconds; the students keep the machine's default sound output,
  # so that on a machine with speakers they are heard playing it.
  teacher_sound=()
  student_sound=()
  if [ -z "${chat_mode:-}" ]; then
    source "$VEL_ROOT/tools/audio/sound-devices.sh"
    greeting="$TMPDIR/class-greeting-$$.wav"
    microphone="class$$.teacher.mic"
    if [ -S "${VEL_SOUND_SERVER#unix:}" ] && command -v flite >/dev/null 2>&1 && command -v sox >/dev/null 2>&1 &&
       vel_speak "Good morning, class. Welcome to today's lesson." "$greeting" 2>/dev/null &&
       modules=$(vel_microphone_add "$microphone" 2>/dev/null); then
      sound_modules+=($modules)
      teacher_sound=(PULSE_SERVER="$VEL_SOUND_SERVER" PULSE_SOURCE="$microphone" PULSE_SINK=silent)
      [ ! -f "$user_home/.config/pulse/cookie" ] || student_sound=(PULSE_COOKIE="$user_home/.config/pulse/cookie")
      ( while :; do vel_microphone_say "$microphone" "$greeting" >/dev/null 2>&1 || true; sleep 6; done ) &
      greeter_pid=$!
      vel_log "the teacher's microphone says a greeting every few seconds; the students play it on this machine's speakers"
    else
      vel_log "no PulseAudio server, Flite or SoX here: the teacher has no greeting to say (the class runs without it)"
    fi
  fi
  clients=()
  for member in "${members[@]}"; do
    reply=$(curl -s -X POST -H 'Content-Type: application/json; charset=utf-8' -H "appKey: $app_key" \
      --data "{\"class_lesson_id\":\"1001\",\"creator\":\"\",\"password\":\"velmora01\",\"username\":\"$member\"}" \
      "$http/b2b/supply_centre/vod-class/app-my-lesson-do.jsp?login_win_app=1&start=1")
    accid=$(field ACCID <<<"$reply"); token=$(field TOKEN <<<"$reply")
    room=$(field ROOMID <<<"$reply"); role=$(field ROLE <<<"$reply")
    if [ -z "$accid" ] || [ -z "$token" ]; then
      vel_log "the lesson login of $member failed: $reply"
      continue
    fi
    vel_log "starting $member ($role) in room $room"
    sound=("${student_sound[@]}")
    [ "$member" != teacher01 ] || sound=("${teacher_sound[@]}")
    env "${sound[@]}" "$VEL_WINE" "$client" /ACCID "$accid" /TOKEN "$token" /ROOM_ID "$room" /ROLE "$role" "$@" &
    clients+=($!)
    sleep 3
  done
  if [ -n "${chat_mode:-}" ] && [ "${#clients[@]}" -eq 2 ]; then
    # Once both are signed in, each one's first message opens the other's
    # chat window.
    sleep 8
    "$VEL_ROOT/localcloud/send-message.sh" student01 teacher01 "你好！我们在聊天窗口里说话吧。" >/dev/null ||
      vel_log "the local service did not send the first message"
    "$VEL_ROOT/localcloud/send-message.sh" teacher01 student01 "好的！Hello from the local cloud." >/dev/null ||
      vel_log "the local service did not send the reply"
    # A chat window that a message opens starts minimised and flashing; on a
    # display without a taskbar nobody could bring it up, so both are
    # restored here as a click on their taskbar buttons would.
    restored=0
    for _ in $(seq 40); do
      n=$("$VEL_WINE" "$VEL_ROOT/build/x86_64/bin/show_windows.exe" SesssionForm 2>/dev/null | tr -dc '0-9')
      restored=$((restored + ${n:-0}))
      [ "$restored" -ge 2 ] && break
      sleep 0.5
    done
  fi
  [ "${#clients[@]}" -eq 0 ] || wait "${clients[@]}"
elif [ -f "$client" ]; then
  "$VEL_WINE" "$client" "$@"
else
  vel_log "the client program is not built yet; the local service runs until Ctrl-C"
  [ -z "$service_pid" ] || wait "$service_pid"
fi
