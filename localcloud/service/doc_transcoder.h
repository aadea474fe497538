// Turns uploaded documents into page images, one document at a time on a
// thread of its own: a PDF through pdftoppm (poppler-utils), a PPT or PPTX
// first into a PDF through LibreOffice when it is installed. Converters run
// as child processes from an argument vector (never through a shell), in
// the sandbox of ConverterSandbox, which sees only the document and its work
// folder (named by the service's own id), and are killed when they run past
// the time-out. Without a working sandbox nothing is converted.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "localcloud/service/converter_sandbox.h"

namespace localcloud {

class DocTranscoder {
 public:
  enum class Outcome { kDone, kFailed, kUnsupported };
  struct Page {
    std::string path;
    int width = 0;
    int height = 0;
    int64_t size = 0;
    std::string md5;  // worked out on the converter's thread, not the hub's
  };
  struct Result {
    Outcome outcome = Outcome::kFailed;
    std::vector<Page> pages;  // in page order
    std::string why;          // for the log
  };
  struct Job {
    std::string doc_id;       // the service's id: names the work folder
    std::string source_path;  // the uploaded file
    int source_type = 3;      // 1 ppt, 2 pptx, 3 pdf
    int pic_type = 11;        // 10 jpg, 11 png
    std::function<void(const Result&)> done;  // called on the transcoder's thread
  };
  struct Options {
    std::string work_root;  // <work root>/<doc id>/ holds a job's files
    int timeout_ms = 120000;
    int max_pages = 500;
    int page_size_px = 1024;  // the longer side of a page image
    std::string pdftoppm = "pdftoppm";
    std::string soffice;    // "" looks for "soffice" on the PATH
    std::string bwrap;      // the sandbox's bubblewrap; "" looks for "bwrap" on the PATH
  };

  explicit DocTranscoder(Options options);
  ~DocTranscoder();  // stops: the running converter is killed, queued jobs are dropped

  void Submit(Job job);
  // The folder of a document's work; removed by the caller when done with it.
  std::string WorkFolderOf(const std::string& doc_id) const;

  // Width and height of a PNG or JPEG file (false when it is neither).
  static bool ImageSize(const std::string& path, int* width, int* height);
  // Runs a program with arguments, output discarded; the exit code, or -1
  // when it could not start, was killed or ran past the time-out.
  static int RunProcess(const std::vector<std::string>& argv, const std::string& work_dir, int timeout_ms,
                        const std::atomic<bool>* stop = nullptr);
  // The full path of a program on the PATH, or "".
  static std::string FindProgram(const std::string& name);

 private:
  void Loop();
  Result Convert(const Job& job);
  // |upload|: the PDF as uploaded, bound into the sandbox; "" when the PDF
  // is LibreOffice's, in the work folder.
  Result RasterizePdf(const Job& job, const std::string& upload, const std::string& folder);
  // Runs a converter in the sandbox; its exit code as RunProcess's.
  int RunConverter(const std::vector<std::string>& argv, const std::string& input, const std::string& folder);

  Options options_;
  ConverterSandbox sandbox_;
  std::string sandbox_broken_;  // why the sandbox does not work here; "" when it does
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace localcloud
