' The errors a VBScript client meets: Err.Number, Err.Source and
' Err.Description for 30002, 30001, 9 and 5, and a Null argument refused
' as a type mismatch before anything is sent. The box is COM<argument>.
Option Explicit
Dim ravix
Set ravix = CreateObject("Tolvek.TolvekRavix")

Sub ShowError(label)
  If Err.Number = 0 Then
    WScript.Echo label & ": no error"
  Else
    WScript.Echo label & ": " & Err.Number & " | " & Err.Source & " | " & Err.Description
  End If
  Err.Clear
End Sub

' Only the number: the type mismatch's texts are the script engine's own.
Sub ShowNumber(label)
  WScript.Echo label & ": " & Err.Number
  Err.Clear
End Sub

On Error Resume Next
ravix.SetMotors 0
ShowError "SetMotors closed"
ravix.ClearLamps
ShowError "ClearLamps closed"
ravix.Reset
ShowError "Reset closed"
ravix.OpenInterface 300
ShowError "OpenInterface 300"

ravix.OpenInterface CLng(WScript.Arguments(0))
ShowError "OpenInterface"
ravix.SetLamp 9, 1
ShowError "SetLamp 9, 1"
ravix.SetLamp 0, 1
ShowError "SetLamp 0, 1"
ravix.SetLamps 256
ShowError "SetLamps 256"
ravix.SetMotor 256, 1
ShowError "SetMotor 256, 1"
ravix.SetMotor 1, 3
ShowError "SetMotor 1, 3"
ravix.SetLamp Null, 1
ShowNumber "SetLamp Null, 1"
ravix.SetLamps Null
ShowNumber "SetLamps Null"
ravix.SetMotor "x", 1
ShowNumber "SetMotor ""x"", 1"
WScript.Echo "LampOuts = " & ravix.LampOuts
ravix.CloseInterface
ShowError "CloseInterface"
