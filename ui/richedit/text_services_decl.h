#ifndef UI_RICHEDIT_TEXT_SERVICES_DECL_H_
#define UI_RICHEDIT_TEXT_SERVICES_DECL_H_

// The windowless rich-edit text services of msftedit.dll: the interfaces come
// from the toolkit headers, the interface ids (which no import library of the
// toolchain defines) from here.

#include <windows.h>
#include <richedit.h>
#include <richole.h>
#include <textserv.h>

#include <type_traits>

namespace ui {

// {8D33F740-CF58-11CE-A89D-00AA006CADC5}
const IID kIIDTextServices = {
    0x8d33f740, 0xcf58, 0x11ce, {0xa8, 0x9d, 0x00, 0xaa, 0x00, 0x6c, 0xad, 0xc5}};
// {C5BDD8D0-D26E-11CE-A89E-00AA006CADC5}
const IID kIIDTextHost = {
    0xc5bdd8d0, 0xd26e, 0x11ce, {0xa8, 0x9e, 0x00, 0xaa, 0x00, 0x6c, 0xad, 0xc5}};

typedef HRESULT(WINAPI* CreateTextServicesProc)(IUnknown* outer, ITextHost* host,
                                                IUnknown** services);

#if defined(__i386__)
// On 32-bit Windows the text services call their host's methods (and expect
// theirs to be called) with the C++ member convention, thiscall, not stdcall.
static_assert(std::is_same<decltype(&ITextHost::TxGetDC), HDC(__thiscall ITextHost::*)()>::value,
              "ITextHost methods must be thiscall on 32-bit Windows");
static_assert(std::is_same<decltype(&ITextServices::OnTxInPlaceDeactivate),
                           HRESULT(__thiscall ITextServices::*)()>::value,
              "ITextServices methods must be thiscall on 32-bit Windows");
#endif

}  // namespace ui

#endif  // UI_RICHEDIT_TEXT_SERVICES_DECL_H_
