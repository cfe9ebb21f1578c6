' Late-bound calls a script can get wrong, made on an open controller: for
' every numeric parameter of every member a text, a numeric text, Null,
' Empty, an object and an array; then a missing required argument, an extra
' argument, an unknown member and assignments to read-only properties.
' Each line gives the error number the call met (0: it ran); the wire after
' them shows what reached the box. The box is COM<argument>.
'
' A wait whose arguments get through would wait for good on an input that
' never changes: waits run with the stop latched, so that one that gets
' through returns at once and shows only as outputs-off bytes on the wire.
Option Explicit
Dim ravix, value
Set ravix = CreateObject("Tolvek.TolvekRavix")
ravix.OpenInterface CLng(WScript.Arguments(0))

' Also releases a stop latched by a NotHalt assignment that went through.
Sub Show(label)
  WScript.Echo label & " -> " & Err.Number
  Err.Clear
  ravix.NotHalt = False
End Sub

On Error Resume Next

ravix.SetLamp "x", 1
Show "ravix.SetLamp ""x"", 1"
ravix.SetLamp "3", 1
Show "ravix.SetLamp ""3"", 1"
ravix.SetLamp Null, 1
Show "ravix.SetLamp Null, 1"
ravix.SetLamp Empty, 1
Show "ravix.SetLamp Empty, 1"
ravix.SetLamp ravix, 1
Show "ravix.SetLamp ravix, 1"
ravix.SetLamp Array(1, 2), 1
Show "ravix.SetLamp Array(1, 2), 1"

ravix.SetLamp 1, "x"
Show "ravix.SetLamp 1, ""x"""
ravix.SetLamp 1, "3"
Show "ravix.SetLamp 1, ""3"""
ravix.SetLamp 1, Null
Show "ravix.SetLamp 1, Null"
ravix.SetLamp 1, Empty
Show "ravix.SetLamp 1, Empty"
ravix.SetLamp 1, ravix
Show "ravix.SetLamp 1, ravix"
ravix.SetLamp 1, Array(1, 2)
Show "ravix.SetLamp 1, Array(1, 2)"

ravix.SetLamps "x"
Show "ravix.SetLamps ""x"""
ravix.SetLamps "3"
Show "ravix.SetLamps ""3"""
ravix.SetLamps Null
Show "ravix.SetLamps Null"
ravix.SetLamps Empty
Show "ravix.SetLamps Empty"
ravix.SetLamps ravix
Show "ravix.SetLamps ravix"
ravix.SetLamps Array(1, 2)
Show "ravix.SetLamps Array(1, 2)"

ravix.SetMotor "x", 1
Show "ravix.SetMotor ""x"", 1"
ravix.SetMotor "3", 1
Show "ravix.SetMotor ""3"", 1"
ravix.SetMotor Null, 1
Show "ravix.SetMotor Null, 1"
ravix.SetMotor Empty, 1
Show "ravix.SetMotor Empty, 1"
ravix.SetMotor ravix, 1
Show "ravix.SetMotor ravix, 1"
ravix.SetMotor Array(1, 2), 1
Show "ravix.SetMotor Array(1, 2), 1"

ravix.SetMotor 1, "x"
Show "ravix.SetMotor 1, ""x"""
ravix.SetMotor 1, "3"
Show "ravix.SetMotor 1, ""3"""
ravix.SetMotor 1, Null
Show "ravix.SetMotor 1, Null"
ravix.SetMotor 1, Empty
Show "ravix.SetMotor 1, Empty"
ravix.SetMotor 1, ravix
Show "ravix.SetMotor 1, ravix"
ravix.SetMotor 1, Array(1, 2)
Show "ravix.SetMotor 1, Array(1, 2)"

ravix.SetMotors "x"
Show "ravix.SetMotors ""x"""
ravix.SetMotors "3"
Show "ravix.SetMotors ""3"""
ravix.SetMotors Null
Show "ravix.SetMotors Null"
ravix.SetMotors Empty
Show "ravix.SetMotors Empty"
ravix.SetMotors ravix
Show "ravix.SetMotors ravix"
ravix.SetMotors Array(1, 2)
Show "ravix.SetMotors Array(1, 2)"

value = ravix.GetInput("x")
Show "value = ravix.GetInput(""x"")"
value = ravix.GetInput("3")
Show "value = ravix.GetInput(""3"")"
value = ravix.GetInput(Null)
Show "value = ravix.GetInput(Null)"
value = ravix.GetInput(Empty)
Show "value = ravix.GetInput(Empty)"
value = ravix.GetInput(ravix)
Show "value = ravix.GetInput(ravix)"
value = ravix.GetInput(Array(1, 2))
Show "value = ravix.GetInput(Array(1, 2))"

value = ravix.GetAnalog("x")
Show "value = ravix.GetAnalog(""x"")"
value = ravix.GetAnalog("3")
Show "value = ravix.GetAnalog(""3"")"
value = ravix.GetAnalog(Null)
Show "value = ravix.GetAnalog(Null)"
value = ravix.GetAnalog(Empty)
Show "value = ravix.GetAnalog(Empty)"
value = ravix.GetAnalog(ravix)
Show "value = ravix.GetAnalog(ravix)"
value = ravix.GetAnalog(Array(1, 2))
Show "value = ravix.GetAnalog(Array(1, 2))"

value = ravix.Finish("x")
Show "value = ravix.Finish(""x"")"
value = ravix.Finish("3")
Show "value = ravix.Finish(""3"")"
value = ravix.Finish(Null)
Show "value = ravix.Finish(Null)"
value = ravix.Finish(Empty)
Show "value = ravix.Finish(Empty)"
value = ravix.Finish(ravix)
Show "value = ravix.Finish(ravix)"
value = ravix.Finish(Array(1, 2))
Show "value = ravix.Finish(Array(1, 2))"

ravix.Pause "x"
Show "ravix.Pause ""x"""
ravix.Pause "3"
Show "ravix.Pause ""3"""
ravix.Pause Null
Show "ravix.Pause Null"
ravix.Pause Empty
Show "ravix.Pause Empty"
ravix.Pause ravix
Show "ravix.Pause ravix"
ravix.Pause Array(1, 2)
Show "ravix.Pause Array(1, 2)"

ravix.NotHalt = True
ravix.WaitForInput "x"
Show "ravix.WaitForInput ""x"""
ravix.NotHalt = True
ravix.WaitForInput "3"
Show "ravix.WaitForInput ""3"""
ravix.NotHalt = True
ravix.WaitForInput Null
Show "ravix.WaitForInput Null"
ravix.NotHalt = True
ravix.WaitForInput Empty
Show "ravix.WaitForInput Empty"
ravix.NotHalt = True
ravix.WaitForInput ravix
Show "ravix.WaitForInput ravix"
ravix.NotHalt = True
ravix.WaitForInput Array(1, 2)
Show "ravix.WaitForInput Array(1, 2)"

ravix.NotHalt = True
ravix.WaitForInput 1, "x"
Show "ravix.WaitForInput 1, ""x"""
ravix.NotHalt = True
ravix.WaitForInput 1, "3"
Show "ravix.WaitForInput 1, ""3"""
ravix.NotHalt = True
ravix.WaitForInput 1, Null
Show "ravix.WaitForInput 1, Null"
ravix.NotHalt = True
ravix.WaitForInput 1, Empty
Show "ravix.WaitForInput 1, Empty"
ravix.NotHalt = True
ravix.WaitForInput 1, ravix
Show "ravix.WaitForInput 1, ravix"
ravix.NotHalt = True
ravix.WaitForInput 1, Array(1, 2)
Show "ravix.WaitForInput 1, Array(1, 2)"

ravix.NotHalt = "x"
Show "ravix.NotHalt = ""x"""
ravix.NotHalt = "3"
Show "ravix.NotHalt = ""3"""
ravix.NotHalt = Null
Show "ravix.NotHalt = Null"
ravix.NotHalt = Empty
Show "ravix.NotHalt = Empty"
ravix.NotHalt = ravix
Show "ravix.NotHalt = ravix"
ravix.NotHalt = Array(1, 2)
Show "ravix.NotHalt = Array(1, 2)"

' Wrong number of arguments, unknown names, read-only properties.
ravix.SetLamp 1
Show "ravix.SetLamp 1"
ravix.SetMotor 1
Show "ravix.SetMotor 1"
value = ravix.GetInput()
Show "value = ravix.GetInput()"
value = ravix.GetAnalog()
Show "value = ravix.GetAnalog()"
ravix.Pause
Show "ravix.Pause"
ravix.SetLamps
Show "ravix.SetLamps"
ravix.SetLamps 1, 2
Show "ravix.SetLamps 1, 2"
value = ravix.GetInputs(1)
Show "value = ravix.GetInputs(1)"
ravix.CloseInterface 1
Show "ravix.CloseInterface 1"
value = ravix.Finish(1, 2)
Show "value = ravix.Finish(1, 2)"
value = ravix.GetAnalog(1, 2)
Show "value = ravix.GetAnalog(1, 2)"
ravix.SetMotor 1, 1, 1
Show "ravix.SetMotor 1, 1, 1"
ravix.Frobnicate 1
Show "ravix.Frobnicate 1"
value = ravix.LampsOut
Show "value = ravix.LampsOut"
ravix.LampOuts = 3
Show "ravix.LampOuts = 3"
ravix.Version = "2"
Show "ravix.Version = ""2"""
ravix.OpenInterface "x"
Show "ravix.OpenInterface ""x"""
ravix.OpenInterface Null
Show "ravix.OpenInterface Null"
ravix.OpenInterface Array(1)
Show "ravix.OpenInterface Array(1)"

On Error GoTo 0
WScript.Echo "LampOuts = " & ravix.LampOuts
ravix.CloseInterface
