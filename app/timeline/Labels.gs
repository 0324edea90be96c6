// The library's localised labels: each shows the frame of the running language (iLS); the
// symbols' frames, one per language code, are written by the build from Labels.csv.
package {
    public class LSAbout extends iLS { public function LSAbout(); }
    public class LSChemical extends iLS { public function LSChemical(); }
    public class LSChemical2 extends iLS { public function LSChemical2(); }
    public class LSChemical3 extends iLS { public function LSChemical3(); }
    public class LSChemical4 extends iLS { public function LSChemical4(); }
    public class LSChemical5 extends iLS { public function LSChemical5(); }
    public class LSClear extends iLS { public function LSClear(); }
    public class LSControl2 extends iLS { public function LSControl2(); }
    public class LSControl3 extends iLS { public function LSControl3(); }
    public class LSControl4 extends iLS { public function LSControl4(); }
    public class LSControl5 extends iLS { public function LSControl5(); }
    public class LSControl6 extends iLS { public function LSControl6(); }
    public class LSGas extends iLS { public function LSGas(); }
    public class LSKidMode extends iLS { public function LSKidMode(); }
    public class LSLabel extends iLS { public function LSLabel(); }
    public class LSLabel2 extends iLS { public function LSLabel2(); }
    public class LSMenuSetting extends iLS { public function LSMenuSetting(); }
    public class LSNote extends iLS { public function LSNote(); }
    public class LSNote2 extends iLS { public function LSNote2(); }
    public class LSNote5 extends iLS { public function LSNote5(); }
    public class LSReport extends iLS { public function LSReport(); }
    public class LSReportMenu extends iLS { public function LSReportMenu(); }
    public class LSReset extends iLS { public function LSReset(); }
    public class LSSpeed extends iLS { public function LSSpeed(); }
    public class LSTemperature extends iLS { public function LSTemperature(); }
    public class LSTool extends iLS { public function LSTool(); }
    public class LSiWelcome extends iLS { public function LSiWelcome(); }
}
