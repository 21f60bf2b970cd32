@ECHO OFF
REM The caller-ID door on a DOS or Windows board: PLOVEN.BAT <node>, run by the board as the
REM door. The caller-ID front end writes the caller line of DERIZ<node>.BAT; the drop file is
REM DOOR.SYS in the node directory that line 3 of the node's PLOVEN.CFG names (letter case
REM does not matter on DOS and Windows). Set PLOVEN_NODES to the directory that holds
REM NODE<n>\PLOVEN.CFG for every node, and put PLOVCHK on the PATH.
REM The node number must be digits; it is read with delayed expansion (Windows cmd), so that
REM no character in it acts. On DOS give each node a fixed PLOVEN.BAT call with its number.
SETLOCAL EnableDelayedExpansion
IF "%PLOVEN_NODES%"=="" SET PLOVEN_NODES=C:\BBS\PLOVEN
SET "NODE=%~1"
IF "!NODE!"=="" GOTO USAGE
REM Anything but digits leaves a token, and the loop's body runs.
FOR /F "delims=0123456789" %%C IN ("!NODE!") DO GOTO USAGE
IF NOT EXIST "!PLOVEN_NODES!\NODE!NODE!\PLOVEN.CFG" GOTO NOCONFIG
SET "TASK=!NODE!"
PUSHD "!PLOVEN_NODES!\NODE!NODE!"
plovchk
REM IF ERRORLEVEL n means n or more: 100 is tested before 90.
IF ERRORLEVEL 101 GOTO FAILED
IF ERRORLEVEL 100 GOTO VERIFIED
IF ERRORLEVEL 91 GOTO FAILED
IF ERRORLEVEL 90 GOTO KNOWN
IF ERRORLEVEL 1 GOTO FAILED
ECHO Caller ID: your number could not be verified on this call.
GOTO DONE
:VERIFIED
ECHO Caller ID: your number is verified. Welcome, your access has been raised.
REM ==== SYSOP: apply level and time here ==================================================
REM The board reads DOOR.SYS back if it was set to; otherwise apply the new level (line 15)
REM and minutes (line 19) of the node's DOOR.SYS here with the board's own tool.
REM ==== end of the sysop's part ===========================================================
GOTO DONE
:KNOWN
ECHO Caller ID: your number was verified on an earlier call.
GOTO DONE
:FAILED
ECHO The caller-ID check is not available right now.
GOTO DONE
:NOCONFIG
ECHO The caller-ID check is not available right now.
GOTO END
:USAGE
ECHO Usage: PLOVEN.BAT NODE (the node number, digits only)
GOTO END
:DONE
POPD
:END
ENDLOCAL
