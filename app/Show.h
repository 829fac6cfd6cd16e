// The result viewer "處理後": "show" paints the byte plane here.
#pragma once

#include "vcl/Vcl.h"

class TShowPho : public TForm {
    Q_OBJECT
public:
    TShowPho();
    ~TShowPho() override;
    TPanel* Panel2;
    TImage* Image2;
};

extern TShowPho* ShowPho;
