; The Windows installer: a per-user install (no administrator rights) into
; %LOCALAPPDATA%\Programs\TWLauncher with a Start-menu shortcut, an "Apps & features" entry and
; an uninstaller. `/S` runs either silently. Built by CMake (make package-windows), which passes:
;   VERSION      the project version (x.y.z)      VERSION4  the same as x.y.z.0
;   PUBLISHER    the publisher's name              EXE       the twlauncher.exe to ship
;   ICON         the launcher's icon (.ico)        OUTFILE   where the installer is written
;   SCHEMES_NSH  one `!insertmacro RemoveSchemeIfOurs <name>` line per join-link scheme
;   WIZARD_BMP   the picture of the welcome and finish pages (164x314)
Unicode true
; 64-bit: the program is, and a 64-bit installer sees the 64-bit registry and folders.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!define PRODUCT "TWLauncher"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; A later install goes where the first one went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright 2026 ${PUBLISHER}"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WIZARD_BMP}"
!define MUI_WELCOMEPAGE_TEXT "Setup will install ${PRODUCT} ${VERSION} for you, in your own user folder: no administrator rights are needed.$\r$\n$\r$\nYour settings, profiles and mod library are kept when ${PRODUCT} is updated or uninstalled.$\r$\n$\r$\nClick Next to continue."
!define MUI_UNCONFIRMPAGE_TEXT_TOP "${PRODUCT} will be removed from the folder below. Your settings, profiles and mod library are kept. Click Uninstall to start."
!define MUI_FINISHPAGE_RUN "$INSTDIR\twlauncher.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; A running launcher holds its .exe open: replacing or removing it would fail half way, so ask
; first (silent runs give up instead of waiting for a click nobody can make).
!macro WaitUntilClosed
  ${If} ${FileExists} "$INSTDIR\twlauncher.exe"
    ${Do}
      ClearErrors
      FileOpen $0 "$INSTDIR\twlauncher.exe" a
      ${IfNot} ${Errors}
        FileClose $0
        ${Break}
      ${EndIf}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT} is running. Close it, then choose Retry." /SD IDCANCEL IDRETRY +2
      Abort "${PRODUCT} is running."
    ${Loop}
  ${EndIf}
!macroend

Section "${PRODUCT}"
  !insertmacro WaitUntilClosed
  SetOutPath "$INSTDIR"
  File "/oname=twlauncher.exe" "${EXE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\twlauncher.exe" "" "$INSTDIR\twlauncher.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\twlauncher.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KiB, as "Apps & features" reads it.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Removes the join-link scheme <name> only while it opens this installed copy: a scheme that
; another copy of the launcher (or another program) took over stays theirs.
!macro RemoveSchemeIfOurs NAME
  ReadRegStr $0 HKCU "Software\Classes\${NAME}\shell\open\command" ""
  ${If} $0 == '"$INSTDIR\twlauncher.exe" "%1"'
    DeleteRegKey HKCU "Software\Classes\${NAME}"
  ${EndIf}
!macroend

; Only what the installer put there goes; the player's settings, profiles and library (under
; %APPDATA%\TWLauncher and the folders they chose) stay.
Section "Uninstall"
  !insertmacro WaitUntilClosed
  !include "${SCHEMES_NSH}"
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\twlauncher.exe"
  ; An update renames the running program aside; the next start removes it, unless none came.
  Delete "$INSTDIR\.twlauncher.exe.old-*"
  ; This runs from a copy in the temporary folder that uninstall.exe started just before it ended:
  ; its file is free only once that process is gone (at once when the confirm page was shown,
  ; not so in a silent run). Wait for it a little, up to 10 s.
  StrCpy $1 0
  ${Do}
    Delete "$INSTDIR\uninstall.exe"
    ${IfNot} ${FileExists} "$INSTDIR\uninstall.exe"
      ${Break}
    ${EndIf}
    IntOp $1 $1 + 1
    ${If} $1 > 100
      ${Break}
    ${EndIf}
    Sleep 100
  ${Loop}
  ; Not recursive: anything else in the folder was not ours to remove.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
