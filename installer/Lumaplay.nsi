; Lumaplay setup: puts the player plug-in into the player's Plugins folder and the two
; DirectShow filters, with the uninstaller, into Plugins\Lumaplay, and registers the filters.
;
;   makensis -DBINDIR=<folder with the three binaries> -DOUTFILE=<setup.exe>
;            -DVERSION=1.1 -DFILEVERSION=1.1.0.0 Lumaplay.nsi
;
; Silent use: Lumaplay-setup.exe /S [/D=<player folder>]; exit code 0 when installed and
; registered, 3 when installed but a filter would not register, 2 when setup stopped.
; The uninstaller: Plugins\Lumaplay\uninstall.exe [/S].

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!ifndef BINDIR
  !error "BINDIR must name the folder that holds in_ravel.dll, Netspout.ax and Pcmdock.ax"
!endif
!ifndef OUTFILE
  !define OUTFILE "Lumaplay-setup.exe"
!endif
!ifndef VERSION
  !define VERSION "0.0"
!endif
!ifndef FILEVERSION
  !define FILEVERSION "0.0.0.0"
!endif

!define PRODUCT "Lumaplay"
!define PUBLISHER "Korvane"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumaplay"
!define PLAYER_KEY "Software\Winamp"
!define PLAYER_UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Winamp"
; The class of the player's main window: while it exists the plug-in file is in use.
!define PLAYER_WINDOW_CLASS "Winamp v1.x"
!define EXIT_NOT_REGISTERED 3

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
; No InstallDir: .onInit picks the player's folder, and an empty $INSTDIR there means that
; no /D= was given.

VIProductVersion "${FILEVERSION}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} setup: UDP stream plug-in for Winamp"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!define MUI_ABORTWARNING
!define MUI_PAGE_HEADER_SUBTEXT "Choose the Winamp folder that the plug-in goes into."
!define MUI_DIRECTORYPAGE_TEXT_TOP "Setup will install the ${PRODUCT} plug-in into the Plugins folder of the Winamp folder below. To use another Winamp, click Browse and select its folder."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "Winamp folder"
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE CheckPlayerFolder
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "The ${PRODUCT} plug-in is installed.$\r$\n$\r$\nStart Winamp, choose Play > URL (Ctrl+L) and open an address such as udp://234.1.1.2:10201/."
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Var registerFailures

; The player keeps its plug-in loaded while it runs: ask the user to close it.
!macro RequirePlayerClosed un
Function ${un}RequirePlayerClosed
  ${Do}
    FindWindow $0 "${PLAYER_WINDOW_CLASS}"
    ${IfThen} $0 == 0 ${|} Return ${|}
    ${IfNot} ${Cmd} `MessageBox MB_ICONEXCLAMATION|MB_RETRYCANCEL "Winamp is running. Close Winamp, then click Retry." /SD IDCANCEL IDRETRY`
      Abort
    ${EndIf}
  ${Loop}
FunctionEnd
!macroend
!insertmacro RequirePlayerClosed ""
!insertmacro RequirePlayerClosed "un."

; The filters register for every user of the machine.
!macro RequireAdmin un what
Function ${un}RequireAdmin
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_ICONSTOP "${PRODUCT} registers its filters for all users: run ${what} as an administrator." /SD IDOK
    Abort
  ${EndIf}
FunctionEnd
!macroend
!insertmacro RequireAdmin "" "setup"
!insertmacro RequireAdmin "un." "the uninstaller"

; Stack: a program path, perhaps quoted, in; its folder out ("C:\Winamp\UninstWA.exe" -> C:\Winamp).
Function FolderOfProgram
  Exch $0
  StrCpy $1 $0 1
  ${If} $1 == '"'
    StrCpy $0 $0 "" 1
    StrCpy $1 $0 1 -1
    ${If} $1 == '"'
      StrCpy $0 $0 -1
    ${EndIf}
  ${EndIf}
  ${If} $0 != ""
    ${GetParent} $0 $0
  ${EndIf}
  Exch $0
FunctionEnd

; Pushes the player folder of an earlier installation that is still there, else "".
Function EarlierInstall
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${IfNot} ${FileExists} "$0\Plugins\Lumaplay\uninstall.exe"
    StrCpy $0 ""
  ${EndIf}
  Push $0
FunctionEnd

; One installation only: one moved to another player folder leaves nothing behind where it was.
Function RemoveEarlierInstallElsewhere
  Call EarlierInstall
  Pop $0
  ${If} $0 != ""
  ${AndIf} $0 != $INSTDIR
    DetailPrint "Removing the earlier installation from $0"
    ExecWait '"$0\Plugins\Lumaplay\uninstall.exe" /S _?=$0\Plugins\Lumaplay'
    ; Run in place, the uninstaller cannot delete itself.
    Delete "$0\Plugins\Lumaplay\uninstall.exe"
    RMDir "$0\Plugins\Lumaplay"
  ${EndIf}
FunctionEnd

; The default folder: where Lumaplay was installed before, else the folder the player records
; for itself, else its usual folder.
Function DefaultPlayerFolder
  Call EarlierInstall
  Pop $0
  ${If} $0 == ""
    ReadRegStr $0 HKCU "${PLAYER_KEY}" ""
  ${EndIf}
  ${If} $0 == ""
    ReadRegStr $0 HKLM "${PLAYER_UNINSTALL_KEY}" "UninstallString"
    Push $0
    Call FolderOfProgram
    Pop $0
  ${EndIf}
  ${If} $0 == ""
    StrCpy $0 "$PROGRAMFILES\Winamp"
  ${EndIf}
  StrCpy $INSTDIR $0
FunctionEnd

Function .onInit
  Call RequireAdmin
  Call RequirePlayerClosed
  ${If} $INSTDIR == ""
    Call DefaultPlayerFolder
  ${EndIf}
FunctionEnd

Function CheckPlayerFolder
  ${IfNot} ${FileExists} "$INSTDIR\winamp.exe"
    ${If} ${Cmd} `MessageBox MB_ICONQUESTION|MB_YESNO "There is no winamp.exe in $INSTDIR.$\r$\n$\r$\nInstall the plug-in into this folder anyway?" /SD IDYES IDNO`
      Abort
    ${EndIf}
  ${EndIf}
FunctionEnd

; Registers one filter module; a failure is told to the user and remembered for the exit code.
; regsvr32 does it in a process of its own: a filter module stays loaded in a process once it
; was loaded there, and setup must be able to replace and delete the files.
!macro RegisterFilter file
  ClearErrors
  ExecWait '"$SYSDIR\regsvr32.exe" /s "$INSTDIR\Plugins\Lumaplay\${file}"' $0
  ${If} ${Errors}
  ${OrIf} $0 != 0
    DetailPrint "Could not register ${file}"
    StrCpy $registerFailures "$registerFailures$\r$\n    ${file}"
  ${EndIf}
!macroend

Section "Lumaplay"
  Call RemoveEarlierInstallElsewhere
  SetOutPath "$INSTDIR\Plugins"
  File "${BINDIR}\in_ravel.dll"
  SetOutPath "$INSTDIR\Plugins\Lumaplay"
  File "${BINDIR}\Netspout.ax"
  File "${BINDIR}\Pcmdock.ax"
  WriteUninstaller "$INSTDIR\Plugins\Lumaplay\uninstall.exe"

  StrCpy $registerFailures ""
  !insertmacro RegisterFilter "Netspout.ax"
  !insertmacro RegisterFilter "Pcmdock.ax"
  ${If} $registerFailures != ""
    SetErrorLevel ${EXIT_NOT_REGISTERED}
    MessageBox MB_ICONEXCLAMATION "Setup could not register these filters:$registerFailures$\r$\n$\r$\nWinamp cannot play udp:// streams until they are registered. Run regsvr32 on each of them in $INSTDIR\Plugins\Lumaplay as an administrator." /SD IDOK
  ${EndIf}

  SectionGetSize 0 $0
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} (UDP stream plug-in for Winamp)"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Plugins\Lumaplay\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Plugins\Lumaplay\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Plugins\Lumaplay\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; The uninstaller lives in Plugins\Lumaplay, so its $INSTDIR is that folder.
Function un.onInit
  Call un.RequireAdmin
  Call un.RequirePlayerClosed
FunctionEnd

!macro UnregisterFilter file
  ClearErrors
  ExecWait '"$SYSDIR\regsvr32.exe" /s /u "$INSTDIR\${file}"' $0
  ${If} ${Errors}
  ${OrIf} $0 != 0
    DetailPrint "Could not unregister ${file}"
    StrCpy $registerFailures "$registerFailures$\r$\n    ${file}"
  ${EndIf}
!macroend

Section "Uninstall"
  StrCpy $registerFailures ""
  ${If} ${FileExists} "$INSTDIR\Netspout.ax"
    !insertmacro UnregisterFilter "Netspout.ax"
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\Pcmdock.ax"
    !insertmacro UnregisterFilter "Pcmdock.ax"
  ${EndIf}
  ${If} $registerFailures != ""
    SetErrorLevel ${EXIT_NOT_REGISTERED}
    MessageBox MB_ICONEXCLAMATION "These filters could not be unregistered:$registerFailures$\r$\n$\r$\nTheir registry entries stay behind." /SD IDOK
  ${EndIf}

  ${GetParent} "$INSTDIR" $0
  Delete /REBOOTOK "$0\in_ravel.dll"
  Delete /REBOOTOK "$INSTDIR\Netspout.ax"
  Delete /REBOOTOK "$INSTDIR\Pcmdock.ax"
  Delete /REBOOTOK "$INSTDIR\uninstall.exe"
  ; Not /r: whatever else the user keeps in this folder stays, and so does the folder.
  RMDir /REBOOTOK "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  ${If} ${RebootFlag}
    MessageBox MB_ICONINFORMATION "Some files were in use; Windows removes them when it restarts." /SD IDOK
  ${EndIf}
SectionEnd
