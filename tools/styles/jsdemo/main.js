// A small JScript style: a grey gradient and orange buttons.
function Form_Load(Form) {
    System.DrawGradientBackground(Form.hDC, Form.ScaleWidth / 15, Form.ScaleHeight / 15, 0x404040, 0xA0A0A0);
}

function Control_Load(Control, Form) {
    if (/^(Command|Cmd)/.test(Control.Name)) {
        Control.BackColor = 0x0080FF;
        Control.ForeColor = 0xFFFFFF;
    }
}
