' Every member of TolvekRavix once on its main path, late bound as VBScript
' calls it. The box (inputs 1 and 3 set, analog 2 at 200) is COM<argument>.
Option Explicit
Dim ravix
Set ravix = CreateObject("Tolvek.TolvekRavix")

Sub Show(label, value)
  WScript.Echo label & " = " & value
End Sub

Show "Version", ravix.Version
Show "LampOuts closed", ravix.LampOuts
ravix.OpenInterface CLng(WScript.Arguments(0))

ravix.SetLamp 3, 1
Show "LampOuts", ravix.LampOuts
ravix.SetLamp 1, 1
ravix.SetLamp 3, 0
Show "LampOuts", ravix.LampOuts
ravix.SetLamps 129
Show "LampOuts", ravix.LampOuts
ravix.ClearLamps

ravix.SetMotor 2, 2
ravix.SetMotor 4, 0
ravix.SetMotors 5
Show "MotorOuts", ravix.MotorOuts
ravix.ClearMotors

Show "GetInput(3)", ravix.GetInput(3)
Show "GetInput(2)", ravix.GetInput(2)
Show "GetInputs", ravix.GetInputs
Show "GetAnalog(2)", ravix.GetAnalog(2)

' Finish without an argument asks for no input: false unless stopped.
Show "Finish()", ravix.Finish
Show "Finish(1)", ravix.Finish(1)
' WaitForInput with one argument waits for the input to be set.
ravix.WaitForInput 3
ravix.WaitForInput 2, False
ravix.Pause 30
ravix.Reset

' Strings are coerced to the parameter types.
ravix.SetLamp "2", "1"
Show "LampOuts", ravix.LampOuts

ravix.NotHalt = True
Show "NotHalt", ravix.NotHalt
ravix.SetLamp 5, 1
Show "LampOuts stopped", ravix.LampOuts
Show "Finish() stopped", ravix.Finish
ravix.NotHalt = False
Show "NotHalt", ravix.NotHalt

ravix.CloseInterface
Show "closed", "yes"
