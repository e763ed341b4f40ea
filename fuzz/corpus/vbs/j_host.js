'js
function Form_Load(f) {
  var s = ScriptEngine() + ScriptEngineMajorVersion() + ScriptEngineMinorVersion() + ScriptEngineBuildVersion();
  for (var e = new Enumerator(f.Controls); !e.atEnd(); e.moveNext()) s += typeof e.item() + String(e.item());
  try { f.NoSuch; } catch (x) { s += x.number + x.description; }
  try { new Enumerator(f); } catch (x) { x.number = 1; s += x.number; }
  f.Caption = s + f.Controls(0) + (f.Controls(1) == 'Label1');
}
