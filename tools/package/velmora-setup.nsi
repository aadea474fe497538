; The client's Windows installer: the program with its libraries, skins,
; texts and pinyin table, a Start-menu entry and an uninstaller. The school's
; server and its certificate's fingerprint go into "server_conf.txt", typed on
; a page of their own or given on the command line for silent installs:
;   velmora-setup-x86_64.exe /S /SERVER=classroom.school.example /FINGERPRINT=AB:CD:...
; (/LINKPORT= and /HTTPPORT= for a service on other ports than its defaults).
; Built by make-velmora-setup.sh, which defines ARCH (x86_64 or i686), BIN
; (the build's program folder), STRIPPED (stripped copies of its program and
; libraries), ICON, VERSION, APP_KEY, OUTFILE and INSTALLED_FOLDERS (the
; uninstaller's list of the files and folders the skin folders install).

Unicode true
!if "${ARCH}" == "x86_64"
  Target amd64-unicode
  !define PROGRAM_FILES "$PROGRAMFILES64"
!else
  Target x86-unicode
  !define PROGRAM_FILES "$PROGRAMFILES"
!endif

!define PRODUCT "Velmora Classroom"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VelmoraClassroom"
; The service's ports (its package's defaults; /LINKPORT= and /HTTPPORT=
; name others).
!define LINK_PORT 37180
!define HTTP_PORT 37181
; A SHA-256 fingerprint as "AB:CD:...": 32 bytes.
!define FINGERPRINT_LENGTH 95
; The uninstaller's own Start-menu entry, in either language.
!define UNINSTALL_LINK_ZH "卸载 ${PRODUCT}.lnk"
!define UNINSTALL_LINK_EN "Uninstall ${PRODUCT}.lnk"

!include MUI2.nsh
!include nsDialogs.nsh
!include LogicLib.nsh
!include FileFunc.nsh

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "${PROGRAM_FILES}\${PRODUCT}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "© 2026 ${PRODUCT} developers"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

Var Server
Var Fingerprint
Var LinkPort
Var HttpPort
Var ServerBox
Var FingerprintBox

!insertmacro MUI_PAGE_DIRECTORY
Page custom ServerPage ServerPageLeave
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

LangString ServerTitle ${LANG_SIMPCHINESE} "学校服务器"
LangString ServerTitle ${LANG_ENGLISH} "School server"
LangString ServerSubtitle ${LANG_SIMPCHINESE} "客户端登录的服务器及其证书指纹"
LangString ServerSubtitle ${LANG_ENGLISH} "The server the client signs in to, and its certificate's fingerprint"
LangString ServerLabel ${LANG_SIMPCHINESE} "服务器地址（名称或 IP 地址）："
LangString ServerLabel ${LANG_ENGLISH} "Server address (name or IP address):"
LangString FingerprintLabel ${LANG_SIMPCHINESE} "证书的 SHA-256 指纹（服务器管理员提供）："
LangString FingerprintLabel ${LANG_ENGLISH} "The certificate's SHA-256 fingerprint (from the server's administrator):"
LangString BadServer ${LANG_SIMPCHINESE} "服务器地址只能包含字母、数字、点和连字符。"
LangString BadServer ${LANG_ENGLISH} "The server address may hold letters, digits, dots and hyphens only."
LangString BadFingerprint ${LANG_SIMPCHINESE} "指纹应为 32 组以冒号分隔的十六进制数字，例如 AB:CD:…"
LangString BadFingerprint ${LANG_ENGLISH} "The fingerprint is 32 pairs of hexadecimal digits separated by colons, as in AB:CD:..."
LangString BadPort ${LANG_SIMPCHINESE} "端口应为 1 到 65535 之间的数字。"
LangString BadPort ${LANG_ENGLISH} "A port is a number from 1 to 65535."
LangString UninstallLink ${LANG_SIMPCHINESE} "${UNINSTALL_LINK_ZH}"
LangString UninstallLink ${LANG_ENGLISH} "${UNINSTALL_LINK_EN}"

; $R0: the text; $R1: the characters it may hold. Leaves "ok" or "bad" in $R2.
Function CheckCharacters
  Push $0
  Push $1
  Push $2
  StrCpy $R2 "ok"
  StrCpy $0 0
  ${Do}
    StrCpy $1 $R0 1 $0
    ${IfThen} $1 == "" ${|} ${ExitDo} ${|}
    StrCpy $2 0
    ${Do}
      StrCpy $R3 $R1 1 $2
      ${If} $R3 == ""
        StrCpy $R2 "bad"
        ${ExitDo}
      ${EndIf}
      ${IfThen} $R3 S== $1 ${|} ${ExitDo} ${|}
      IntOp $2 $2 + 1
    ${Loop}
    ${IfThen} $R2 == "bad" ${|} ${ExitDo} ${|}
    IntOp $0 $0 + 1
  ${Loop}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Leaves "yes" in $R4 when $Server names this very machine by its address:
; "localhost", or an IPv4 address in 127.0.0.0/8 written as four decimal
; numbers without leading zeros (Windows reads "0177" as octal). Anything
; else is "no", a name that only begins with "127." ("127.school.example")
; included: it is resolved elsewhere, and gets TLS.
Function IsLoopbackServer
  Push $0
  Push $1
  Push $2
  Push $3
  StrCpy $R4 "no"
  ${If} $Server == "localhost"
    StrCpy $R4 "yes"
    Goto done
  ${EndIf}
  StrCpy $R0 $Server
  StrCpy $R1 "0123456789."
  Call CheckCharacters
  ${IfThen} $R2 != "ok" ${|} Goto done ${|}
  StrCpy $0 0   ; the position in $Server
  StrCpy $1 ""  ; the number being read
  StrCpy $3 0   ; the numbers read
  ${Do}
    StrCpy $2 $Server 1 $0
    ${If} $2 == "."
    ${OrIf} $2 == ""
      StrLen $R1 $1
      ${IfThen} $R1 = 0 ${|} Goto done ${|}
      ${IfThen} $R1 > 3 ${|} Goto done ${|}
      StrCpy $R1 $1 1
      ${If} $R1 == "0"
      ${AndIf} $1 != "0"
        Goto done
      ${EndIf}
      ${IfThen} $1 > 255 ${|} Goto done ${|}
      ${If} $3 = 0
      ${AndIf} $1 != "127"
        Goto done
      ${EndIf}
      IntOp $3 $3 + 1
      StrCpy $1 ""
      ${IfThen} $2 == "" ${|} ${ExitDo} ${|}
    ${Else}
      StrCpy $1 "$1$2"
    ${EndIf}
    IntOp $0 $0 + 1
  ${Loop}
  ${IfThen} $3 = 4 ${|} StrCpy $R4 "yes" ${|}
  done:
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Leaves "ok" in $R2 when $Server and $Fingerprint may go into the settings
; file; otherwise the reason's text.
Function CheckServerSettings
  StrCpy $R0 $Server
  StrCpy $R1 "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-"
  Call CheckCharacters
  StrLen $0 $Server
  ${If} $R2 != "ok"
  ${OrIf} $0 == 0
  ${OrIf} $0 > 253
    StrCpy $R2 "$(BadServer)"
    Return
  ${EndIf}
  ${ForEach} $1 0 1 + 1
    ${If} $1 == 0
      StrCpy $R0 $LinkPort
    ${Else}
      StrCpy $R0 $HttpPort
    ${EndIf}
    StrCpy $R1 "0123456789"
    Call CheckCharacters
    StrLen $0 $R0
    StrCpy $2 $R0 1
    ${If} $R2 != "ok"
    ${OrIf} $0 == 0
    ${OrIf} $0 > 5
    ${OrIf} $2 == "0"
      StrCpy $R2 "$(BadPort)"
      Return
    ${EndIf}
    ${If} $R0 > 65535
      StrCpy $R2 "$(BadPort)"
      Return
    ${EndIf}
  ${Next}
  StrCpy $R2 "ok"
  ${If} $Fingerprint != ""
    StrCpy $R0 $Fingerprint
    StrCpy $R1 "0123456789abcdefABCDEF:"
    Call CheckCharacters
    StrLen $0 $Fingerprint
    ${If} $R2 != "ok"
    ${OrIf} $0 != ${FINGERPRINT_LENGTH}
      StrCpy $R2 "$(BadFingerprint)"
    ${EndIf}
  ${EndIf}
FunctionEnd

Function .onInit
  ${GetParameters} $0
  StrCpy $Server "127.0.0.1"
  ClearErrors
  ${GetOptions} $0 "/SERVER=" $1
  ${IfNot} ${Errors}
    StrCpy $Server $1
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/FINGERPRINT=" $1
  ${IfNot} ${Errors}
    StrCpy $Fingerprint $1
  ${EndIf}
  StrCpy $LinkPort ${LINK_PORT}
  ClearErrors
  ${GetOptions} $0 "/LINKPORT=" $1
  ${IfNot} ${Errors}
    StrCpy $LinkPort $1
  ${EndIf}
  StrCpy $HttpPort ${HTTP_PORT}
  ClearErrors
  ${GetOptions} $0 "/HTTPPORT=" $1
  ${IfNot} ${Errors}
    StrCpy $HttpPort $1
  ${EndIf}
  ; A silent install cannot ask again: a wrong value ends it, installing
  ; nothing, with exit code 2.
  ${If} ${Silent}
    Call CheckServerSettings
    ${If} $R2 != "ok"
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

Function ServerPage
  !insertmacro MUI_HEADER_TEXT "$(ServerTitle)" "$(ServerSubtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 12u "$(ServerLabel)"
  Pop $0
  ${NSD_CreateText} 0 14u 100% 13u "$Server"
  Pop $ServerBox
  ${NSD_CreateLabel} 0 40u 100% 12u "$(FingerprintLabel)"
  Pop $0
  ${NSD_CreateText} 0 54u 100% 13u "$Fingerprint"
  Pop $FingerprintBox
  nsDialogs::Show
FunctionEnd

Function ServerPageLeave
  ${NSD_GetText} $ServerBox $Server
  ${NSD_GetText} $FingerprintBox $Fingerprint
  Call CheckServerSettings
  ${If} $R2 != "ok"
    MessageBox MB_ICONEXCLAMATION|MB_OK "$R2"
    Abort
  ${EndIf}
FunctionEnd

Section "Install"
  SetShellVarContext all
  !if "${ARCH}" == "x86_64"
    SetRegView 64
  !endif
  SetOutPath "$INSTDIR"
  File "${STRIPPED}/velmora.exe"
  File "${STRIPPED}/vel.dll"
  File "${STRIPPED}/vel_chatroom.dll"
  File "${STRIPPED}/vel_tools_http.dll"
  File "${STRIPPED}/vel_audio.dll"
  File "${STRIPPED}/image_ole.dll"
  File "${BIN}/app_ver.dll"
  File "${BIN}/translation.bin"
  ; Folder by folder: "File /r" given a folder's name would also take any
  ; folder of that name deeper down (the tests' skin copies).
  !macro InstallFolder NAME
    SetOutPath "$INSTDIR\${NAME}"
    ; The toolkit's tests write their skins into themes\default\ui_test of
    ; the build's program folder; they are no part of the product.
    File /r /x ui_test "${BIN}/${NAME}/*"
  !macroend
  !insertmacro InstallFolder themes
  !insertmacro InstallFolder lang
  !insertmacro InstallFolder res
  SetOutPath "$INSTDIR"

  ; Every link is TLS, its certificate pinned by the fingerprint or, without
  ; one, trusted through Windows' root store; only a service on this very
  ; machine (loopback) without a fingerprint is reached in plain text.
  StrCpy $1 "https"
  StrCpy $2 ""
  Call IsLoopbackServer
  ${If} $Fingerprint == ""
  ${AndIf} $R4 == "yes"
    StrCpy $1 "http"
    StrCpy $2 '        kVELLinkTransport="plain"$\r$\n'
  ${EndIf}
  FileOpen $0 "$INSTDIR\server_conf.txt" w
  FileWrite $0 '<?xml version="1.0" encoding="utf-8"?>$\r$\n'
  FileWrite $0 '<config kAppKey="${APP_KEY}"$\r$\n'
  FileWrite $0 '        kVELDefaultLinkAddress="$Server:$LinkPort"$\r$\n'
  FileWrite $0 '        kLessonServerAddress="$1://$Server:$HttpPort"$\r$\n'
  FileWrite $0 '        kAppServerAddress="$1://$Server:$HttpPort"$\r$\n'
  FileWrite $0 '        kVELChatRoomCreate="$1://$Server:$HttpPort"$\r$\n'
  ${If} $Fingerprint != ""
    FileWrite $0 '        kVELServerCertSha256="$Fingerprint"$\r$\n'
  ${EndIf}
  FileWrite $0 $2
  FileWrite $0 '        kVELSDKLogLevel="5"$\r$\n'
  FileWrite $0 '        LimitFileSize="15" />$\r$\n'
  FileClose $0

  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\velmora.exe"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\$(UninstallLink)" "$INSTDIR\uninstall.exe"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\velmora.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes what the installer put there; what the program or the user added
; elsewhere (the users' data folders) stays.
Section "Uninstall"
  SetShellVarContext all
  !if "${ARCH}" == "x86_64"
    SetRegView 64
  !endif
  Delete "$INSTDIR\velmora.exe"
  Delete "$INSTDIR\vel.dll"
  Delete "$INSTDIR\vel_chatroom.dll"
  Delete "$INSTDIR\vel_tools_http.dll"
  Delete "$INSTDIR\vel_audio.dll"
  Delete "$INSTDIR\image_ole.dll"
  Delete "$INSTDIR\app_ver.dll"
  Delete "$INSTDIR\translation.bin"
  Delete "$INSTDIR\server_conf.txt"
  ; The skins, texts and pictures file by file, as the build listed them,
  ; then each folder only when nothing else is left in it.
  !include "${INSTALLED_FOLDERS}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\${UNINSTALL_LINK_ZH}"
  Delete "$SMPROGRAMS\${PRODUCT}\${UNINSTALL_LINK_EN}"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
