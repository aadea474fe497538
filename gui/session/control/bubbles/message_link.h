// Links in chat messages: the text bubbles turn addresses into links, and
// the session window hands every clicked link here. Only web and mail
// addresses are opened; a program, a local or shared path, "file:" or a
// script address is swallowed, so a message can never run anything on the
// reader's machine. Opening goes to the shell on the misc thread.
#ifndef GUI_SESSION_CONTROL_BUBBLES_MESSAGE_LINK_H_
#define GUI_SESSION_CONTROL_BUBBLES_MESSAGE_LINK_H_

#include <functional>
#include <string>

namespace vel_comp {

// True for an http or https address with a host, or a "mailto:" address;
// scheme letters in any case; no blanks, quotes or control characters.
bool IsOpenableMessageLink(const std::wstring& url);

// The session window's handling of a clicked link (UI thread): an empty
// text is not handled (false); anything else is handled (true), and an
// openable link is posted to the misc thread (id 2) for the shell.
bool HandleMessageLinkClick(const std::wstring& url);

// Hands an address or file that the caller has checked to the shell, on the
// misc thread (links, played videos).
void ShellOpenOnMiscThread(const std::wstring& target);

// Tests watch the shell hand-over here instead of starting a browser or a
// player; an empty function restores the shell. Runs on the misc thread.
void SetMessageLinkShellForTesting(const std::function<void(const std::wstring&)>& shell);

}  // namespace vel_comp

#endif  // GUI_SESSION_CONTROL_BUBBLES_MESSAGE_LINK_H_
