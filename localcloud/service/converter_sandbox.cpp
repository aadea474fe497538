#include "localcloud/service/converter_sandbox.h"

#include <unistd.h>

#include "localcloud/service/doc_transcoder.h"

namespace localcloud {

namespace {

// What of /etc the converters read: fonts and their configuration, the
// loader's cache, the alternatives' links and LibreOffice's settings. The
// rest of /etc (the service's configuration and seed among it) stays out.
constexpr const char* kEtcEntries[] = {"/etc/fonts", "/etc/ld.so.cache", "/etc/alternatives", "/etc/libreoffice"};

}  // namespace

ConverterSandbox::ConverterSandbox(std::string bwrap)
    : bwrap_(bwrap.empty() ? DocTranscoder::FindProgram("bwrap") : std::move(bwrap)) {}

std::vector<std::string> ConverterSandbox::Command(const std::vector<std::string>& argv, const std::string& input,
                                                   const std::string& output_folder) const {
  std::vector<std::string> command = {
      bwrap_,
      // New namespaces of every kind it needs: no network but a loopback
      // of its own, no other process to see or signal.
      "--unshare-user", "--unshare-net", "--unshare-pid", "--unshare-ipc", "--unshare-uts",
      // Ends with the service; a new session, so it cannot type into the
      // service's terminal.
      "--die-with-parent", "--new-session",
      "--ro-bind", "/usr", "/usr",
      "--symlink", "usr/bin", "/bin", "--symlink", "usr/lib", "/lib", "--symlink", "usr/lib64", "/lib64",
      "--symlink", "usr/sbin", "/sbin",
      "--proc", "/proc", "--dev", "/dev", "--tmpfs", "/tmp"};
  for (const char* entry : kEtcEntries) {
    if (::access(entry, F_OK) == 0) command.insert(command.end(), {"--ro-bind", entry, entry});
  }
  if (!input.empty()) command.insert(command.end(), {"--ro-bind", input, kInput});
  if (output_folder.empty()) {
    command.insert(command.end(), {"--dir", kOutput});
  } else {
    command.insert(command.end(), {"--bind", output_folder, kOutput});
  }
  command.insert(command.end(), {"--chdir", kOutput, "--clearenv", "--setenv", "PATH", "/usr/bin", "--setenv", "HOME",
                                 kOutput, "--setenv", "LANG", "C.UTF-8", "--"});
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

}  // namespace localcloud
