' A traffic light on a Ravix box: lamp 1 red, lamp 2 yellow, lamp 3 green.
' It cycles red, red and yellow, green, yellow until the push button on
' input 1 is pressed (or Escape is held: the emergency stop), then switches
' everything off.
'
'   cscript traffic_light.vbs [port]     the box's COM port number, default 1
'
' Tolvek.dll must be registered first (see docs/windows.md).
Option Explicit

Const Red = 1, Yellow = 2, Green = 3
Const LampOn = 1, LampOff = 0
Const Button = 1

Dim port, ravix
port = 1
If WScript.Arguments.Count > 0 Then port = CLng(WScript.Arguments(0))

Set ravix = CreateObject("Tolvek.TolvekRavix")
ravix.OpenInterface port
WScript.Echo "Tolvek " & ravix.Version & " on COM" & port

Sub Phase(name, red_lamp, yellow_lamp, green_lamp, milliseconds)
  WScript.Echo name
  ravix.SetLamp Red, red_lamp
  ravix.SetLamp Yellow, yellow_lamp
  ravix.SetLamp Green, green_lamp
  ravix.Pause milliseconds
End Sub

Do
  Phase "red", LampOn, LampOff, LampOff, 1000
  Phase "red and yellow", LampOn, LampOn, LampOff, 400
  Phase "green", LampOff, LampOff, LampOn, 1000
  Phase "yellow", LampOff, LampOn, LampOff, 400
Loop Until ravix.Finish(Button)

ravix.CloseInterface
WScript.Echo "stopped, lamps off"
