Sub Form_Load(f)
x = ChrW(-32768)
y=AscW("")
End Sub
