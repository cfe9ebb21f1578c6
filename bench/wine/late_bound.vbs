' The exchange and LampOuts under Wine, late bound from VBScript: every
' call goes through IDispatch by name, as in any script client.
' Usage: cscript //nologo late_bound.vbs PORT CALLS
' Prints "<name> <mean us>" per measure: Timer is too coarse for single calls.
Option Explicit
Dim ravix, port, calls, i, value, started

port = CLng(WScript.Arguments(0))
calls = CLng(WScript.Arguments(1))
Set ravix = CreateObject("Tolvek.TolvekRavix")
ravix.OpenInterface port

started = Timer
For i = 1 To calls
  value = ravix.GetAnalog(1)
Next
WScript.Echo "late GetAnalog(1) " & Replace(CStr(Round((Timer - started) * 1e6 / calls, 3)), ",", ".")

started = Timer
For i = 1 To calls * 10
  value = ravix.LampOuts
Next
WScript.Echo "late LampOuts " & Replace(CStr(Round((Timer - started) * 1e6 / (calls * 10), 3)), ",", ".")

ravix.CloseInterface
