// The sandbox the document converters (pdftoppm, LibreOffice) run in: they
// read documents that students made, so a flaw in them must not reach the
// service's data. Bubblewrap gives each run new user, mount, network, PID,
// IPC and host-name namespaces: no network (only a loopback of its own), a
// fresh tmpfs as its root with the system's programs (/usr and the few
// files of /etc that fonts and LibreOffice read) read-only, a fresh /tmp,
// /proc and /dev, the one document read-only at kInput and the job's work
// folder at kOutput. Nothing else of the file system, the service's data
// folder and its TLS key included, exists inside.
#pragma once

#include <string>
#include <vector>

namespace localcloud {

class ConverterSandbox {
 public:
  static constexpr const char* kInput = "/input/document";
  static constexpr const char* kOutput = "/output";

  // bwrap: the bubblewrap program; "" looks for "bwrap" on the PATH.
  explicit ConverterSandbox(std::string bwrap = "");

  // The bubblewrap program found; "" when it is not installed.
  const std::string& program() const { return bwrap_; }

  // The command that runs |argv| (a program on the sandbox's PATH, /usr/bin,
  // or a full path under /usr, and its arguments naming kInput and kOutput)
  // with |input| and |output_folder| bound (each may be "": an empty
  // folder stands for the output, nothing for the input). Its working folder
  // and HOME are kOutput; its environment is only PATH, HOME and LANG.
  std::vector<std::string> Command(const std::vector<std::string>& argv, const std::string& input,
                                   const std::string& output_folder) const;

 private:
  std::string bwrap_;
};

}  // namespace localcloud
