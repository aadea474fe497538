// The client's whole run from its command line: settings, threads, the SDK
// and the UI loop, then the clean-up and, when asked for at run time, a
// relaunch. The client's entry point and the driven test client share it.
#ifndef APP_CLIENT_MAIN_H_
#define APP_CLIENT_MAIN_H_

int RunClient(const wchar_t* command_line);

#endif  // APP_CLIENT_MAIN_H_
