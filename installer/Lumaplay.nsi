; Lumaplay setup: puts the player plug-in into the player's Plugins folder and the two
; DirectShow filters, with the uninstaller, into Plugins\Lumaplay, and registers the filters.
; On 64-bit Windows it also puts the 64-bit filters, for 64-bit DirectShow players, into
; Plugins\Lumaplay\x64 and registers them with the 64-bit regsvr32. It lets the player's
; program receive UDP through the Windows firewall.
;
;   makensis -DBINDIR=<folder with the three binaries> -DBINDIR64=<folder with the 64-bit
;            filters> -DOUTFILE=<setup.exe> -DVERSION=1.1 -DFILEVERSION=1.1.0.0 Lumaplay.nsi
;
; Silent use: Lumaplay-setup.exe /S [/PUBLIC=1] [/ANSI=0|1] [/REMOVEBLOCKS=1] [/LOG=<file>]
; [/D=<player folder>]; /PUBLIC=1 lets the stream in on public networks too; /ANSI=1 installs
; the plug-in's ANSI form (chosen by itself for a winamp.exe older than 5.3), /ANSI=0 the
; Unicode one; /REMOVEBLOCKS=1 removes the firewall's block rules for the player's program,
; which setup otherwise only reports. Exit code 0 when installed and registered, 3 when
; installed but a filter would not register, 4 when a file to replace is in use (nothing is
; installed), 2 when setup stopped otherwise. The log, $TEMP\Lumaplay-setup.log unless /LOG=
; names one, tells each step of the run: the folder, each filter registered or not, the
; firewall rule and the exit code.
; The uninstaller: Plugins\Lumaplay\uninstall.exe [/S].

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!ifndef BINDIR
  !error "BINDIR must name the folder that holds in_ravel.dll, ansi\in_ravel.dll, Netspout.ax and Pcmdock.ax"
!endif
!ifndef BINDIR64
  !error "BINDIR64 must name the folder that holds the 64-bit Netspout.ax and Pcmdock.ax"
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
!define EXIT_IN_USE 4
; The inbound rule that lets the stream's datagrams reach the player.
!define FIREWALL_RULE "Lumaplay (UDP streams in Winamp)"
; The first player version that loads the plug-in's Unicode form: 5.3, as GetDLLVersion's
; high word (major << 16 | minor).
!define PLAYER_UNICODE_VERSION 0x00050003

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "x64.nsh"
!include "Sections.nsh"
!include "TextFunc.nsh"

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
!define MUI_COMPONENTSPAGE_TEXT_TOP "The Unicode plug-in suits Winamp 5.3 and later; setup ticks ANSI for an older Winamp. The firewall lets streams in on domain and private networks, and on public ones (often Hyper-V, WSL, VPN) when ticked."
; The description under the list, so that the list is wide enough for the boxes' names.
!define MUI_COMPONENTSPAGE_SMALLDESC
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "The ${PRODUCT} plug-in is installed.$\r$\n$\r$\nStart Winamp, choose Play > URL (Ctrl+L) and open an address such as udp://234.1.1.2:10201/."
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Var registerFailures
Var logFile
Var createdPlugins
; 1 when /ANSI= chose the plug-in's form, so that the player's version does not.
Var formChosen
; 1 when /REMOVEBLOCKS=1: block rules go without asking.
Var removeBlocks
; The block rules found (one line each) and what FindBlockRules does with each: list or delete.
Var blockRules
Var blockMode

; Appends a line to the log of setup (in silent use the only place that tells what went wrong).
Function LogLine
  Exch $0
  Push $1
  DetailPrint $0
  ClearErrors
  FileOpen $1 $logFile a
  ${IfNot} ${Errors}
    FileSeek $1 0 END
    FileWrite $1 "$0$\r$\n"
    FileClose $1
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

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
    ReadRegDWORD $1 HKLM "${UNINSTALL_KEY}" "CreatedPluginsFolder"
    ExecWait '"$0\Plugins\Lumaplay\uninstall.exe" /S _?=$0\Plugins\Lumaplay'
    ; Run in place, the uninstaller cannot delete itself, nor the folders around it.
    Delete "$0\Plugins\Lumaplay\uninstall.exe"
    RMDir "$0\Plugins\Lumaplay"
    ${If} $1 == 1
      RMDir "$0\Plugins"
    ${EndIf}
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

; The last line of a run's log: how it ended, as its exit code tells it.
Function .onInstSuccess
  GetErrorLevel $0
  ${If} $0 == -1
    StrCpy $0 0
  ${EndIf}
  Push "Setup finished (exit code $0)"
  Call LogLine
FunctionEnd

Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/LOG=" $logFile
  ${If} ${Errors}
    StrCpy $logFile "$TEMP\${PRODUCT}-setup.log"
  ${EndIf}
  Call ReadPublicOption
  Call ReadFormOption
  ClearErrors
  ${GetOptions} $0 "/REMOVEBLOCKS=" $1
  ${IfNot} ${Errors}
  ${AndIf} $1 == 1
    StrCpy $removeBlocks 1
  ${EndIf}
  Call RequireAdmin
  Call RequirePlayerClosed
  ${If} $INSTDIR == ""
    Call DefaultPlayerFolder
  ${EndIf}
  ; In silent use no page is left: the folder is known here.
  ${If} ${Silent}
    Call PreselectPluginForm
  ${EndIf}
FunctionEnd

Function CheckPlayerFolder
  ${IfNot} ${FileExists} "$INSTDIR\winamp.exe"
    ${If} ${Cmd} `MessageBox MB_ICONQUESTION|MB_YESNO "There is no winamp.exe in $INSTDIR.$\r$\n$\r$\nInstall the plug-in into this folder anyway?" /SD IDYES IDNO`
      Abort
    ${EndIf}
  ${EndIf}
  Call PreselectPluginForm
FunctionEnd

; Registers one filter module; a failure is told to the user and remembered for the exit code.
; regsvr32 does it in a process of its own: a filter module stays loaded in a process once it
; was loaded there, and setup must be able to replace and delete the files.
!macro RegisterFilter file
  ClearErrors
  ExecWait '"$SYSDIR\regsvr32.exe" /s "$INSTDIR\Plugins\Lumaplay\${file}"' $0
  ${If} ${Errors}
  ${OrIf} $0 != 0
    Push "Could not register $INSTDIR\Plugins\Lumaplay\${file}"
    Call LogLine
    StrCpy $registerFailures "$registerFailures$\r$\n    ${file}"
  ${Else}
    Push "Registered $INSTDIR\Plugins\Lumaplay\${file}"
    Call LogLine
  ${EndIf}
!macroend
; The 64-bit filters: the 64-bit regsvr32, from the native System32 (file-system redirection
; off, else this 32-bit setup would get the 32-bit one).
!macro RegisterFilter64 file
  ${DisableX64FSRedirection}
  ClearErrors
  ExecWait '"$SYSDIR\regsvr32.exe" /s "$INSTDIR\Plugins\Lumaplay\x64\${file}"' $0
  ${If} ${Errors}
  ${OrIf} $0 != 0
    StrCpy $0 "Could not register"
    StrCpy $registerFailures "$registerFailures$\r$\n    x64\${file}"
  ${Else}
    StrCpy $0 "Registered"
  ${EndIf}
  ${EnableX64FSRedirection}
  Push "$0 $INSTDIR\Plugins\Lumaplay\x64\${file}"
  Call LogLine
!macroend

; Stack: a file in; "" out when nothing holds it open, else the file. A module that a program
; has loaded (a player, a graph editor: each filter keeps itself loaded) cannot be opened for
; writing without sharing; neither can a file another program holds open.
Function FileInUse
  Exch $0
  Push $1
  Push $2
  ${If} ${FileExists} $0
    System::Call 'kernel32::CreateFileW(w r0, i 0x40000000, i 0, p 0, i 3, i 0x80, p 0) p .r1 ?e'
    Pop $2
    ${If} $1 == -1
      ${If} $2 == 2
      ${OrIf} $2 == 3
        StrCpy $0 ""
      ${EndIf}
    ${Else}
      System::Call 'kernel32::CloseHandle(p r1)'
      StrCpy $0 ""
    ${EndIf}
  ${Else}
    StrCpy $0 ""
  ${EndIf}
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Pushes the first file that setup would replace and that a program holds, else "".
!macro CheckTarget file
  ${If} $0 == ""
    Push "${file}"
    Call FileInUse
    Pop $0
  ${EndIf}
!macroend
Function FirstTargetInUse
  Push $0
  StrCpy $0 ""
  !insertmacro CheckTarget "$INSTDIR\Plugins\in_ravel.dll"
  !insertmacro CheckTarget "$INSTDIR\Plugins\Lumaplay\Netspout.ax"
  !insertmacro CheckTarget "$INSTDIR\Plugins\Lumaplay\Pcmdock.ax"
  !insertmacro CheckTarget "$INSTDIR\Plugins\Lumaplay\x64\Netspout.ax"
  !insertmacro CheckTarget "$INSTDIR\Plugins\Lumaplay\x64\Pcmdock.ax"
  Exch $0
FunctionEnd

; Copying over a file in use would leave a mix of old and new modules: nothing is installed
; until every target is free.
Function RequireTargetsFree
  ${Do}
    Call FirstTargetInUse
    Pop $0
    ${IfThen} $0 == "" ${|} Return ${|}
    ${IfNot} ${Cmd} `MessageBox MB_ICONEXCLAMATION|MB_RETRYCANCEL "A program is using $0.$\r$\n$\r$\nClose the programs that may have loaded it (Winamp, a media player, a graph editor), then click Retry." /SD IDCANCEL IDRETRY`
      Push "Setup stopped: $0 is in use by another program; nothing was installed."
      Call LogLine
      SetErrorLevel ${EXIT_IN_USE}
      Abort
    ${EndIf}
  ${Loop}
FunctionEnd

; netsh of the running Windows, its output into the details.
!macro Netsh arguments
  nsExec::ExecToLog '"$SYSDIR\netsh.exe" advfirewall firewall ${arguments}'
!macroend

Section "!Lumaplay" SecMain
  SectionIn RO
  Push "${PRODUCT} ${VERSION} setup into $INSTDIR"
  Call LogLine
  Call RequireTargetsFree
  ; Whether the Plugins folder is setup's own, kept from an earlier setup into this folder.
  StrCpy $createdPlugins 0
  Call EarlierInstall
  Pop $0
  ${If} $0 == $INSTDIR
    ReadRegDWORD $createdPlugins HKLM "${UNINSTALL_KEY}" "CreatedPluginsFolder"
  ${EndIf}
  Call RemoveEarlierInstallElsewhere
  ${IfNot} ${FileExists} "$INSTDIR\Plugins\*.*"
    StrCpy $createdPlugins 1
  ${EndIf}
  SetOutPath "$INSTDIR\Plugins\Lumaplay"
  File "${BINDIR}\Netspout.ax"
  File "${BINDIR}\Pcmdock.ax"
  ${If} ${RunningX64}
    SetOutPath "$INSTDIR\Plugins\Lumaplay\x64"
    File "${BINDIR64}\Netspout.ax"
    File "${BINDIR64}\Pcmdock.ax"
  ${EndIf}
  WriteUninstaller "$INSTDIR\Plugins\Lumaplay\uninstall.exe"

  StrCpy $registerFailures ""
  !insertmacro RegisterFilter "Netspout.ax"
  !insertmacro RegisterFilter "Pcmdock.ax"
  ${If} ${RunningX64}
    !insertmacro RegisterFilter64 "Netspout.ax"
    !insertmacro RegisterFilter64 "Pcmdock.ax"
  ${EndIf}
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
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "CreatedPluginsFolder" $createdPlugins
SectionEnd

; The plug-in in one of its two forms, under one name: the player loads every in_*.dll in its
; Plugins folder, and two modules that both claim udp:// would compete.
Section /o "ANSI plug-in, for a Winamp before 5.3" SecAnsi
SectionEnd

Section "-Plug-in"
  SetOutPath "$INSTDIR\Plugins"
  ${If} ${SectionIsSelected} ${SecAnsi}
    File "/oname=in_ravel.dll" "${BINDIR}\ansi\in_ravel.dll"
  ${Else}
    File "${BINDIR}\in_ravel.dll"
  ${EndIf}
SectionEnd

; /ANSI=1 or /ANSI=0 chooses the form, for silent use; without it the player's version does.
Function ReadFormOption
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/ANSI=" $1
  ${IfNot} ${Errors}
    StrCpy $formChosen 1
    ${If} $1 == 1
      !insertmacro SelectSection ${SecAnsi}
    ${Else}
      !insertmacro UnselectSection ${SecAnsi}
    ${EndIf}
  ${EndIf}
FunctionEnd

; A winamp.exe older than 5.3 loads only ANSI plug-ins: tick that form for it. One without a
; version record (or none at all) gets the Unicode form.
Function PreselectPluginForm
  ${IfThen} $formChosen == 1 ${|} Return ${|}
  !insertmacro UnselectSection ${SecAnsi}
  ClearErrors
  GetDLLVersion "$INSTDIR\winamp.exe" $R0 $R1
  ${IfNot} ${Errors}
  ${AndIf} $R0 U< ${PLAYER_UNICODE_VERSION}
    !insertmacro SelectSection ${SecAnsi}
  ${EndIf}
FunctionEnd

Section /o "Allow streams on public networks too" SecPublic
SectionEnd

; /PUBLIC=1 ticks the public networks box, for silent use.
Function ReadPublicOption
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PUBLIC=" $1
  ${IfNot} ${Errors}
  ${AndIf} $1 == 1
    !insertmacro SelectSection ${SecPublic}
  ${EndIf}
FunctionEnd

; Windows drops inbound UDP that no rule allows, multicast included: allow it for the player's
; program, on the profiles chosen. Another rule of the same name for it goes first.
Section "-Firewall rule"
  StrCpy $1 "domain,private"
  ${If} ${SectionIsSelected} ${SecPublic}
    StrCpy $1 "domain,private,public"
  ${EndIf}
  StrCpy $2 "$INSTDIR\winamp.exe"
  !insertmacro Netsh 'delete rule name="${FIREWALL_RULE}" program="$2"'
  Pop $0
  !insertmacro Netsh 'add rule name="${FIREWALL_RULE}" dir=in action=allow program="$2" protocol=UDP profile=$1 enable=yes'
  Pop $0
  ${If} $0 != 0
    Push "Could not add the firewall rule for $2 (netsh answered $0)"
  ${Else}
    Push "Firewall rule for $2 on the profiles $1"
  ${EndIf}
  Call LogLine
  WriteRegStr HKLM "${UNINSTALL_KEY}" "FirewallProgram" $2
  Call HandleBlockRules
SectionEnd

; Stack: a line of netsh's rule listing, then a field's label ("Program:"), in; the field's
; value out, or "" with the error flag set when the line is another field. netsh writes a
; field as its label, spaces up to a column, then the value.
Function FieldValue
  Exch $1
  Exch
  Exch $0
  Push $2
  Push $3
  StrLen $2 $1
  StrCpy $3 $0 $2
  ${If} $3 == $1
    StrCpy $0 $0 "" $2
    ${Do}
      StrCpy $3 $0 1
      ${IfThen} $3 != " " ${|} ${ExitDo} ${|}
      StrCpy $0 $0 "" 1
    ${Loop}
  ${Else}
    StrCpy $0 ""
    SetErrors
  ${EndIf}
  Pop $3
  Pop $2
  Exch
  Pop $1
  Exch $0
FunctionEnd

; Sets var to the value of the field label when line $0 is that field.
!macro ReadField label var
  Push $0
  Push "${label}"
  ClearErrors
  Call FieldValue
  Pop $1
  ${IfNot} ${Errors}
    StrCpy ${var} $1
  ${EndIf}
!macroend

; The rule read so far ($5 name, $6 profiles, $7 program, $8 action), when it is an inbound
; block rule for the player's program, goes to OnBlockRule.
Function CheckBlockRule
  ${If} $5 != ""
  ${AndIf} $8 == "Block"
  ${AndIf} $7 == "$INSTDIR\winamp.exe"
    Call OnBlockRule
  ${EndIf}
FunctionEnd

; Lists the block rule (blockMode list: into blockRules and the log, with the line that
; removes it) or removes it (delete). The profiles go with the name: Windows names the allow
; and block rules of one prompt alike, per profile.
Function OnBlockRule
  ${If} $blockMode == delete
    !insertmacro Netsh 'delete rule name="$5" dir=in program="$7" profile=$6'
    Pop $0
    Push "Removed the firewall's block rule $\"$5$\" ($6) for $7 (netsh answered $0)"
    Call LogLine
  ${Else}
    StrCpy $blockRules "$blockRules$\r$\n    $\"$5$\" ($6)"
    Push "The firewall's block rule $\"$5$\" ($6) stops streams to $7; remove it with: netsh advfirewall firewall delete rule name=$\"$5$\" dir=in program=$\"$7$\" profile=$6"
    Call LogLine
  ${EndIf}
FunctionEnd

; Reads netsh's listing of every inbound rule (too long for a string: through a file) and
; hands each block rule for the player's program to OnBlockRule. The field names read are
; those of an English Windows.
Function FindBlockRules
  InitPluginsDir
  StrCpy $4 "$PLUGINSDIR\inbound-rules.txt"
  Delete $4
  nsExec::Exec '"$SYSDIR\cmd.exe" /c ""$SYSDIR\netsh.exe" advfirewall firewall show rule name=all dir=in verbose > "$4""'
  Pop $0
  ClearErrors
  FileOpen $9 $4 r
  ${IfThen} ${Errors} ${|} Return ${|}
  StrCpy $5 ""
  ${Do}
    ClearErrors
    FileRead $9 $0
    ${IfThen} ${Errors} ${|} ${ExitDo} ${|}
    ${TrimNewLines} $0 $0
    Push $0
    Push "Rule Name:"
    ClearErrors
    Call FieldValue
    Pop $1
    ${IfNot} ${Errors}
      Call CheckBlockRule
      StrCpy $5 $1
      StrCpy $6 ""
      StrCpy $7 ""
      StrCpy $8 ""
    ${EndIf}
    !insertmacro ReadField "Profiles:" $6
    !insertmacro ReadField "Program:" $7
    !insertmacro ReadField "Action:" $8
  ${Loop}
  Call CheckBlockRule
  FileClose $9
FunctionEnd

; Windows makes block rules for a program when its first firewall prompt for it is dismissed,
; and a block rule wins over every allow rule: setup names them, with how to remove them, and
; removes them when the listener agrees (in silent use, with /REMOVEBLOCKS=1).
Function HandleBlockRules
  StrCpy $blockRules ""
  StrCpy $blockMode list
  Call FindBlockRules
  ${IfThen} $blockRules == "" ${|} Return ${|}
  ${IfNot} ${Silent}
  ${AndIf} $removeBlocks != 1
    ${If} ${Cmd} `MessageBox MB_ICONEXCLAMATION|MB_YESNO "The Windows firewall has rules that block $INSTDIR\winamp.exe:$blockRules$\r$\n$\r$\nA block rule wins over the rule that lets streams in, so Winamp receives no stream on those networks. Windows makes such rules when its first prompt for a program is dismissed.$\r$\n$\r$\nRemove these block rules now? (Or later: Windows Defender Firewall with Advanced Security, Inbound Rules.)" IDYES`
      StrCpy $removeBlocks 1
    ${EndIf}
  ${EndIf}
  ${If} $removeBlocks == 1
    StrCpy $blockMode delete
    Call FindBlockRules
  ${Else}
    Push "The block rules stay: remove them in Windows Defender Firewall with Advanced Security (wf.msc), Inbound Rules, or with the netsh lines above."
    Call LogLine
  ${EndIf}
FunctionEnd

; What each box of the components page is for, shown as the mouse points at it.
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecMain} "The Winamp plug-in and the two DirectShow filters it plays through."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecAnsi} "For a Winamp before 5.3. Station names outside your Windows code page then show as '?'."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecPublic} "Also on networks that Windows counts as public: a cafe's, an airport's, often the adapters of Hyper-V, WSL and VPNs."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; The uninstaller lives in Plugins\Lumaplay, so its $INSTDIR is that folder.
Function un.onInit
  Call un.RequireAdmin
  Call un.RequirePlayerClosed
FunctionEnd

; The 64-bit filters are unregistered with file-system redirection off: $SYSDIR is then the
; native System32 with the 64-bit regsvr32.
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
  ${If} ${RunningX64}
    ${DisableX64FSRedirection}
    ${If} ${FileExists} "$INSTDIR\x64\Netspout.ax"
      !insertmacro UnregisterFilter "x64\Netspout.ax"
    ${EndIf}
    ${If} ${FileExists} "$INSTDIR\x64\Pcmdock.ax"
      !insertmacro UnregisterFilter "x64\Pcmdock.ax"
    ${EndIf}
    ${EnableX64FSRedirection}
  ${EndIf}
  ${If} $registerFailures != ""
    SetErrorLevel ${EXIT_NOT_REGISTERED}
    MessageBox MB_ICONEXCLAMATION "These filters could not be unregistered:$registerFailures$\r$\n$\r$\nTheir registry entries stay behind." /SD IDOK
  ${EndIf}

  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "FirewallProgram"
  ${If} $1 != ""
    nsExec::ExecToLog '"$SYSDIR\netsh.exe" advfirewall firewall delete rule name="${FIREWALL_RULE}" program="$1"'
    Pop $1
  ${EndIf}

  ${GetParent} "$INSTDIR" $0
  Delete /REBOOTOK "$0\in_ravel.dll"
  Delete /REBOOTOK "$INSTDIR\Netspout.ax"
  Delete /REBOOTOK "$INSTDIR\Pcmdock.ax"
  Delete /REBOOTOK "$INSTDIR\x64\Netspout.ax"
  Delete /REBOOTOK "$INSTDIR\x64\Pcmdock.ax"
  Delete /REBOOTOK "$INSTDIR\uninstall.exe"
  ; Not /r: whatever else the user keeps in these folders stays, and so do the folders.
  RMDir /REBOOTOK "$INSTDIR\x64"
  RMDir /REBOOTOK "$INSTDIR"
  ; The Plugins folder goes only when setup made it and nothing else is in it.
  ReadRegDWORD $1 HKLM "${UNINSTALL_KEY}" "CreatedPluginsFolder"
  ${If} $1 == 1
    RMDir "$0"
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  ${If} ${RebootFlag}
    MessageBox MB_ICONINFORMATION "Some files were in use; Windows removes them when it restarts." /SD IDOK
  ${EndIf}
SectionEnd
