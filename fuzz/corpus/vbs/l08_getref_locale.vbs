Function Twice(x)
  Twice = x * 2
End Function
Sub Form_Load(f)
On Error Resume Next
Set r = GetRef("Twice")
f.Caption = r(21) & TypeName(r)
Set f.Picture = r
Set g = GetRef("Form_Load")
Call g(f)
x = SetLocale("de-de")
f.Caption = FormatNumber(1234.5) & Now & GetLocale & SetLocale(12345) & SetLocale(0)
End Sub
