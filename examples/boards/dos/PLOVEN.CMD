@ECHO OFF
REM The caller-ID door on a Windows board: PLOVEN.CMD <node>, run by the board as the door
REM (Windows cmd.exe alone runs it: it needs delayed expansion, FOR /F and IF GEQ, which
REM COMMAND.COM has not). The caller-ID front end writes the caller line of DERIZ<node>.BAT; the drop file is
REM DOOR.SYS in the node directory that line 3 of the node's PLOVEN.CFG names (letter case
REM does not matter on DOS and Windows). Set PLOVEN_NODES to the directory that holds
REM NODE<n>\PLOVEN.CFG for every node, and put PLOVCHK on the PATH.
REM The node number must be digits; it is read with delayed expansion, so that no character in
REM it acts. After the door the caller line gets no number again (ploven callerline, when
REM ploven.exe is on the PATH), so that one call's number verifies nobody else. Where that line
REM cannot be written (exit code 3: a full disk), ploven makes the old line's digits blanks in
REM place, and a note goes to PLOVEN_LOG (default: WRAPPER.LOG in PLOVEN_NODES).
SETLOCAL EnableDelayedExpansion
IF "%PLOVEN_NODES%"=="" SET PLOVEN_NODES=C:\BBS\PLOVEN
IF "%PLOVEN_LOG%"=="" SET "PLOVEN_LOG=!PLOVEN_NODES!\WRAPPER.LOG"
SET "NODE=%~1"
IF "!NODE!"=="" GOTO USAGE
REM Anything but digits leaves a token, and the loop's body runs.
FOR /F "delims=0123456789" %%C IN ("!NODE!") DO GOTO USAGE
IF NOT EXIST "!PLOVEN_NODES!\NODE!NODE!\PLOVEN.CFG" GOTO NOCONFIG
SET "TASK=!NODE!"
PUSHD "!PLOVEN_NODES!\NODE!NODE!"
REM The front end wrote the caller line before the caller was known: where the door would cut
REM his minutes (line 19) to its time limit, ploven raises that limit alone first. One that
REM must be raised and cannot be (exit code 3), or no ploven.exe, runs no door on this call.
ploven callerline --task !NODE! --keep-minutes 2>NUL
SET "KEEP=!ERRORLEVEL!"
IF !KEEP! NEQ 0 GOTO NOTKEPT
plovchk
SET "CODE=!ERRORLEVEL!"
REM Standard error to NUL: a log that cannot be opened would stop the command itself.
ploven callerline --task !NODE! --no-number 2>NUL
SET "LINE=!ERRORLEVEL!"
IF !LINE! GEQ 2 ECHO !DATE! !TIME! PLOVEN.CMD node !NODE!: ploven callerline --no-number wrote no caller line, exit code !LINE!: the disk may be full, run it by hand to see why>>"!PLOVEN_LOG!"
IF !CODE! GEQ 101 GOTO FAILED
IF !CODE! EQU 100 GOTO VERIFIED
IF !CODE! GEQ 91 GOTO FAILED
IF !CODE! EQU 90 GOTO KNOWN
IF !CODE! NEQ 0 GOTO FAILED
ECHO Caller ID: your number could not be verified on this call.
GOTO DONE
:VERIFIED
REM Not a word of a raise: the door may have verified the caller and still left DOOR.SYS as
REM it was (a line too long for it, a full disk), and this script does not read DOOR.SYS.
ECHO Caller ID: your number is verified.
REM ==== SYSOP: apply level and time here ==================================================
REM The board reads DOOR.SYS back if it was set to; otherwise apply the new level (line 15)
REM and minutes (line 19) of the node's DOOR.SYS here with the board's own tool.
REM ==== end of the sysop's part ===========================================================
GOTO DONE
:KNOWN
ECHO Caller ID: your number was verified on an earlier call.
GOTO DONE
:NOTKEPT
ECHO !DATE! !TIME! PLOVEN.CMD node !NODE!: ploven callerline --keep-minutes ended with exit code !KEEP!: the door is not run, so that it cuts no minutes; run it by hand to see why>>"!PLOVEN_LOG!"
ploven callerline --task !NODE! --no-number 2>NUL
ECHO Caller ID: verification is not possible on this call.
GOTO DONE
:FAILED
ECHO The caller-ID check is not available right now.
GOTO DONE
:NOCONFIG
ECHO The caller-ID check is not available right now.
GOTO END
:USAGE
ECHO Usage: PLOVEN.CMD NODE (the node number, digits only)
GOTO END
:DONE
POPD
:END
ENDLOCAL
