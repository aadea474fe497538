// Runs SQLite's speedtest1 workload on a plain database and on one encrypted
// by the page codec ("PRAGMA key"), alternating the two several times in one
// run, and prints the encrypted / plain ratio of the median times (the
// median shrugs off the odd run slowed by other work on the machine).
//
//   sqlite_codec_benchmark.exe [--size N] [--rounds N]
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

extern "C" int speedtest1_main(int argc, char** argv);

namespace {

double Seconds() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// speedtest1 reports every step on stdout; only the summary matters here.
class SilencedStdout {
 public:
  SilencedStdout() {
    fflush(stdout);
    saved_ = _dup(1);
    const int null_file = _open("NUL", _O_WRONLY);
    _dup2(null_file, 1);
    _close(null_file);
  }
  ~SilencedStdout() {
    fflush(stdout);
    _dup2(saved_, 1);
    _close(saved_);
  }

 private:
  int saved_;
};

double RunSpeedtest(const std::string& database, const std::string& size, const char* key,
                    bool no_sync) {
  std::vector<std::string> arguments = {"speedtest1", "--size", size};
  if (key != nullptr) {
    arguments.push_back("--key");
    arguments.push_back(key);
  }
  if (no_sync) arguments.push_back("--nosync");
  arguments.push_back(database);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(&argument[0]);
  argv.push_back(nullptr);

  const double start = Seconds();
  {
    SilencedStdout silence;
    speedtest1_main(static_cast<int>(argv.size()) - 1, argv.data());
  }
  const double elapsed = Seconds() - start;
  DeleteFileA(database.c_str());
  DeleteFileA((database + "-journal").c_str());
  return elapsed;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string size = "10";
  int rounds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], "--size") == 0) size = argv[i + 1];
    if (strcmp(argv[i], "--rounds") == 0) rounds = atoi(argv[i + 1]);
  }
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string database =
      std::string(temp) + "vel_speedtest1_" + std::to_string(GetCurrentProcessId()) + ".db";

  printf("speedtest1 --size %s, %d rounds each, plain and keyed alternating\n", size.c_str(), rounds);
  printf("%-22s %14s %14s %8s\n", "mode", "plain median s", "keyed median s", "ratio");
  for (bool no_sync : {true, false}) {
    std::vector<double> plain;
    std::vector<double> keyed;
    for (int round = 0; round < rounds; ++round) {
      plain.push_back(RunSpeedtest(database, size, nullptr, no_sync));
      keyed.push_back(RunSpeedtest(database, size, "benchmark passphrase", no_sync));
    }
    printf("%-22s %14.3f %14.3f %8.3f\n", no_sync ? "synchronous=OFF" : "default (synchronous)",
           Median(plain), Median(keyed), Median(keyed) / Median(plain));
    fflush(stdout);
  }
  printf("goal: ratio at most 1.10\n");
  return 0;
}
