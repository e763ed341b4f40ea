Sub Form_Load(f)
On Error Resume Next
Dim a(3), i
For Each c In f.Controls
  c.Caption = UCase(c.Name) & Len(c.Caption)
Next
With f
 .Caption = Replace(Split("a b c")(1), "b", "x") & Mid("hello", 2, 3)
End With
Select Case TypeName(f)
Case "Form": i = 1
Case Else: i = 2
End Select
Do While i < 5: i = i + 1: Loop
Err.Raise 5
If Err.Number <> 0 Then Err.Clear
End Sub
Sub Control_Load(c, f)
 c.Left = c.Twice(21) Mod 7
End Sub
