Sub Form_Load(f)
On Error Resume Next
Dim n
n = 1
Execute "n = n + 1 : Dim m : m = n"
ExecuteGlobal "Function Twice(x): Twice = x * 2: End Function"
f.Caption = Eval("Twice(n) & m")
Execute "Execute ""Execute """"f.Caption = 1 / 0"""""""
ExecuteGlobal "Sub Form_Load(f): f.Caption = ""again"": End Sub"
Execute "x = ("
s = "Execute s" : Execute s
If Eval("1 / 0") Then f.Caption = Err.Number
End Sub
