Sub Form_Load(f)
x = InStr(2147483647, "abc", "")
y = InStrRev("abc","c",2147483647)
z = Replace("abc","a","b",2147483647)
End Sub
