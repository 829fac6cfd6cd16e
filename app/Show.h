// The result viewer "處理後": "show" paints the byte plane here.
#pragma once

#include "vcl/Vcl.h"

class TShowPho : public TForm {
    Q_OBJECT
public:
    TShowPho();
    ~TShowPho() override;
    TPanel* Panel2;
    TScrollBox* ScrollBox2;
    TImage* Image2;
    // Tells assistive technology what Image2 shows; after each "show".
    void DescribePicture();
};

extern TShowPho* ShowPho;
