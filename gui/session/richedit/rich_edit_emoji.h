// Moving text with face tags in and out of a rich edit control: faces are
// written back as their tags, known tags in a text become faces. UI thread
// only; a control without text services is left alone.
#ifndef GUI_SESSION_RICHEDIT_RICH_EDIT_EMOJI_H_
#define GUI_SESSION_RICHEDIT_RICH_EDIT_EMOJI_H_

#include <string>

namespace ui {
class RichEdit;
}

namespace vel_comp {

// The content with every face as its tag and line breaks as CR LF.
std::wstring GetRichEditText(ui::RichEdit* edit);
// One face at the caret; |file| is the name under "res\emoji\".
void InsertFaceToEdit(ui::RichEdit* edit, const std::wstring& file, const std::wstring& tag);
// A token from "[" to "]": a known tag becomes a face, anything else text.
void InsertEmojiToken(ui::RichEdit* edit, const std::wstring& token);
// A whole text, turning known tags into faces.
void InsertTextWithEmoji(ui::RichEdit* edit, const std::wstring& text);
// Collapse the selection to its end, insert there and focus the control.
void InsertImageAtSelectionEnd(ui::RichEdit* edit, const std::wstring& image_path);
void InsertFileAtSelectionEnd(ui::RichEdit* edit, const std::wstring& file_path);

}  // namespace vel_comp

#endif  // GUI_SESSION_RICHEDIT_RICH_EDIT_EMOJI_H_
