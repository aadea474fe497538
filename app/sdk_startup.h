// Start-up and clean-up of the vendor's SDK around the UI thread's life.
#ifndef APP_SDK_STARTUP_H_
#define APP_SDK_STARTUP_H_

// Reads the settings, starts the client and chat-room libraries and
// registers the SDK's process-wide callbacks. Results are not used: the UI
// starts in any case.
void InitSdk();
// Registers the SDK's process-wide callbacks; called once, by InitSdk.
void RegisterGlobalSdkCallbacks();
// After the UI thread has ended: cleans the SDK up and ends the modal
// dialogs still running on threads of their own.
void CleanupSdk();

#endif  // APP_SDK_STARTUP_H_
