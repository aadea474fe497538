/*
 * Works through a queue of conversion jobs on one thread. Submit adds a job under mutex_ and wakes
 * Loop, which passes it to Convert; that prepares the work folder, has LibreOffice make a PDF from
 * a presentation, and ends in RasterizePdf, which measures and hashes the page images. Child
 * processes run through RunProcess, which polls stopping_ so that a shutdown need not wait for the
 * time-out. The result goes to the job's callback on the same thread. sandbox_broken_ is set
 * before the first job is taken and used on that thread alone, so it needs no lock.
 */
#include "localcloud/service/doc_transcoder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "localcloud/service/file_store.h"
#include "localcloud/service/log.h"

extern char** environ;

namespace localcloud {

namespace fs = std::filesystem;

namespace {

// Reads `bytes` bytes, at most 4, most significant first: 04 00 gives 4 * 256 + 0 = 1024. The
// caller makes sure they are there.
uint32_t BigEndian(const unsigned char* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

// The thread starts in the body, after the members are constructed, because Loop uses the sandbox,
// mutex and queue right away.
DocTranscoder::DocTranscoder(Options options) : options_(std::move(options)), sandbox_(options_.bwrap) {
  thread_ = std::thread([this] { Loop(); });
}

DocTranscoder::~DocTranscoder() {
  {
    // stopping_ changes under the mutex so that Loop cannot test its condition, miss the
    // notification and then sleep for good.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void DocTranscoder::Submit(Job job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(job));
  }
  wake_.notify_all();
}

std::string DocTranscoder::WorkFolderOf(const std::string& doc_id) const { return options_.work_root + "/" + doc_id; }

// Probes the sandbox by running `true` in it before taking a job; any result but 0 counts as
// broken. Jobs submitted meanwhile wait in the queue.
void DocTranscoder::Loop() {
  // Bubblewrap needs unprivileged user namespaces (and, under systemd, a
  // unit that allows them): asked once, said once.
  if (sandbox_.program().empty()) {
    sandbox_broken_ = "bubblewrap (bwrap) is not installed";
  } else if (RunProcess(sandbox_.Command({"true"}, "", ""), "", options_.timeout_ms, &stopping_) != 0) {
    sandbox_broken_ = "the sandbox (bubblewrap) does not start here";
  }
  LogLine(sandbox_broken_.empty() ? "document converters run in a sandbox (bubblewrap)"
                                  : "documents are not converted: " + sandbox_broken_);
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    // The lock is released by now, so Submit does not wait for a running conversion.
    const auto started = std::chrono::steady_clock::now();
    const Result result = Convert(job);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    LogLine("transcoded " + job.doc_id + ": " +
            (result.outcome == Outcome::kDone ? std::to_string(result.pages.size()) + " pages" : result.why) + " in " +
            std::to_string(ms) + " ms");
    // A conversion cut short by the stop is not reported as a failure. Its document stays in the
    // converting state, which DocTransOps looks for when it is next constructed.
    if (stopping_) return;
    if (job.done) job.done(result);
  }
}

// Checks come before any file is touched. The id check matters most, since the id becomes part of
// a path that is removed recursively.
DocTranscoder::Result DocTranscoder::Convert(const Job& job) {
  Result result;
  // The id is the service's own 32 hexadecimal digits; nothing else names a folder.
  if (job.doc_id.size() != 32 || job.doc_id.find_first_not_of("0123456789abcdef") != std::string::npos) {
    result.why = "bad document id";
    return result;
  }
  if (job.pic_type != 10 && job.pic_type != 11) {
    result.why = "unknown picture type";
    return result;
  }
  // Reported as unsupported, not failed: the cause is this installation, not the document.
  if (!sandbox_broken_.empty()) {
    result.outcome = Outcome::kUnsupported;
    result.why = sandbox_broken_;
    return result;
  }
  const std::string folder = WorkFolderOf(job.doc_id);
  std::error_code ec;
  // Starts from an empty folder: a page-5.png left from an earlier run would otherwise be
  // collected as a page of this one.
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  if (ec) {
    result.why = "cannot make the work folder";
    return result;
  }
  if (job.source_type == 3) return RasterizePdf(job, job.source_path, folder);
  if (job.source_type != 1 && job.source_type != 2) {
    result.why = "unknown source type";
    return result;
  }

  const std::string soffice = options_.soffice.empty() ? FindProgram("soffice") : options_.soffice;
  if (soffice.empty()) {
    result.outcome = Outcome::kUnsupported;
    result.why = "LibreOffice (soffice) is not installed";
    return result;
  }
  // LibreOffice reads the kind from the name, and keeps a profile of its own here.
  const std::string source_name = std::string("source") + (job.source_type == 1 ? ".ppt" : ".pptx");
  fs::copy_file(job.source_path, folder + "/" + source_name, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    result.why = "cannot copy the upload";
    return result;
  }
  // Arguments use the path inside the sandbox, while the fs calls use the service's path. Both
  // reach the same directory through the bind mount, so /output/source.pdf appears as source.pdf
  // in `folder`.
  const std::string out = ConverterSandbox::kOutput;
  const int code = RunConverter({soffice, "-env:UserInstallation=file://" + out + "/profile", "--headless",
                                 "--norestore", "--convert-to", "pdf", "--outdir", out, out + "/" + source_name},
                                "", folder);
  // The exit code alone is not relied on; the PDF must exist too. Its name follows from
  // source_name with the extension replaced.
  if (code != 0 || !fs::exists(folder + "/source.pdf")) {
    result.why = "LibreOffice failed (" + std::to_string(code) + ")";
    return result;
  }
  return RasterizePdf(job, "", folder);
}

int DocTranscoder::RunConverter(const std::vector<std::string>& argv, const std::string& input,
                                const std::string& folder) {
  return RunProcess(sandbox_.Command(argv, input, folder), folder, options_.timeout_ms, &stopping_);
}

DocTranscoder::Result DocTranscoder::RasterizePdf(const Job& job, const std::string& upload, const std::string& folder) {
  Result result;
  const std::string out = ConverterSandbox::kOutput;
  const std::string pdf = upload.empty() ? out + "/source.pdf" : ConverterSandbox::kInput;
  // -l sets the last page to render, so with the default of 500 a document of 600 pages gives its
  // first 500 and still succeeds.
  const int code = RunConverter({options_.pdftoppm, job.pic_type == 10 ? "-jpeg" : "-png", "-scale-to",
                                 std::to_string(options_.page_size_px), "-l", std::to_string(options_.max_pages), pdf,
                                 out + "/page"},
                                upload, folder);
  if (code != 0) {
    result.why = "pdftoppm failed (" + std::to_string(code) + ")";
    return result;
  }
  // pdftoppm numbers its files page-1.png, or page-01.png and so on for longer documents.
  const std::regex name(job.pic_type == 10 ? R"(page-0*([0-9]+)\.jpg)" : R"(page-0*([0-9]+)\.png)");
  std::vector<std::pair<int, std::string>> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::smatch m;
    const std::string file = entry.path().filename().string();
    if (entry.is_regular_file() && std::regex_match(file, m, name)) found.emplace_back(std::stoi(m[1]), entry.path().string());
  }
  // Pairs sort by the parsed number first, so page 10 follows page 9 whatever the zero padding.
  std::sort(found.begin(), found.end());
  for (size_t i = 0; i < found.size(); ++i) {
    // Page numbers must run from 1 without a gap. With 1, 2 and 4 found, i = 2 expects 3, meets 4
    // and the whole job fails.
    if (found[i].first != static_cast<int>(i) + 1) {
      result.why = "pages missing";
      return result;
    }
    Page page;
    page.path = found[i].second;
    std::error_code ec;
    page.size = static_cast<int64_t>(fs::file_size(page.path, ec));
    page.md5 = Md5HexOfFile(page.path);
    if (!ImageSize(page.path, &page.width, &page.height)) {
      result.why = "unreadable page image";
      return result;
    }
    result.pages.push_back(page);
  }
  // Guarantees that a kDone result holds at least one page; OnConverted takes the first one
  // without checking.
  if (result.pages.empty()) {
    result.why = "no pages";
    return result;
  }
  result.outcome = Outcome::kDone;
  return result;
}

// Looks only at the first 64 KiB. In a PNG the width is at byte 16 and the height at byte 20:
// after the 8-byte signature come the IHDR chunk's 4-byte length and 4-byte type.
bool DocTranscoder::ImageSize(const std::string& path, int* width, int* height) {
  std::ifstream in(path, std::ios::binary);
  std::string head(64 * 1024, '\0');
  in.read(&head[0], static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(std::max<std::streamsize>(0, in.gcount())));
  const auto* p = reinterpret_cast<const unsigned char*>(head.data());
  if (head.size() >= 24 && head.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
    *width = static_cast<int>(BigEndian(p + 16, 4));
    *height = static_cast<int>(BigEndian(p + 20, 4));
    return *width > 0 && *height > 0;
  }
  if (head.size() < 4 || p[0] != 0xff || p[1] != 0xd8) return false;
  // JPEG: walk the segments up to the frame header.
  size_t at = 2;
  // The frame header fields end at at + 8, so this bound keeps the reads below inside the buffer.
  while (at + 9 < head.size()) {
    if (p[at] != 0xff) return false;
    const unsigned char marker = p[at + 1];
    const size_t length = BigEndian(p + at + 2, 2);
    // C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
    // coding conditioning).
    if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
      *height = static_cast<int>(BigEndian(p + at + 5, 2));
      *width = static_cast<int>(BigEndian(p + at + 7, 2));
      return *width > 0 && *height > 0;
    }
    // The length counts its own two bytes but not the two of the marker: a segment at 2 with
    // length 16 is followed by one at 20.
    at += 2 + length;
  }
  return false;
}

std::string DocTranscoder::FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    // Past the last colon find gives npos, which is cut to the string's size. For "/usr/bin:/bin"
    // end is 8, then 13; start becomes 14 and the loop stops.
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty()) {
      const std::string candidate = dir + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return "";
}

// Needs at least the program's name in argv. A null `stop` leaves the time-out as the only limit.
int DocTranscoder::RunProcess(const std::vector<std::string>& argv, const std::string& work_dir, int timeout_ms,
                              const std::atomic<bool>* stop) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With all three streams on /dev/null the child cannot wait for input or block on a full pipe.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!work_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, work_dir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A group of its own, so a time-out ends the converter with all its helpers.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 means the child's own pid becomes the group id, which is why the kill below can
  // address -pid.
  posix_spawnattr_setpgroup(&attr, 0);
  std::vector<std::string> env_text;
  for (char** e = environ; e && *e; ++e) {
    if (std::string(*e).rfind("HOME=", 0) != 0) env_text.push_back(*e);
  }
  env_text.push_back("HOME=" + work_dir);  // converters write their settings here, not in the service's home
  std::vector<char*> env;
  // Pointers are taken only once env_text is complete, since growing the vector could move the
  // strings.
  for (auto& e : env_text) env.push_back(&e[0]);
  env.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) return -1;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return -1;
    // After the kill, a blocking waitpid reaps the child so that no zombie stays behind.
    if (std::chrono::steady_clock::now() >= deadline || (stop && *stop)) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Death by a signal gives -1, the same as a failed start or a time-out.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace localcloud
