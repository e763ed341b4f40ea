Sub Form_Load(f)
On Error Resume Next
a = Filter(Array("ab", "b", Null, "AB"), "a", True, 1)
f.Caption = Join(a, ",") & UBound(Filter(a, "zz", False))
f.Caption = Escape(f.Caption & ChrW(8364) & " %") & Unescape("%u20AC%4%%u12G%41")
End Sub
